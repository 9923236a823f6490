# The time per side against the side number, from scripts/bench's data:
#   gnuplot -e "data='DIR'; out='FILE.png'" tools/bench/per-side.gp
set terminal pngcairo size 1000,620 font ",11"
set output out
set title "One batch folder of G4 sides, one document: time per side (mean of each 100 sides)"
set xlabel "side number"
set ylabel "ms per side (log scale)"
set logscale y
set grid
set key top left
plot data."/tiffcp.dat" using 1:2 with linespoints lw 2 pt 7 lc rgb "#7b2cbf" title "tiffcp -a, one process per page", \
     data."/wine-apartment.dat" using 1:2 with lines lw 2 lc rgb "#1b7837" title "plug-in under Wine, host in an apartment", \
     data."/copyfile.dat" using 1:2 with lines lw 2 lc rgb "#5ab4e5" title "double copy, CopyFileA under Wine", \
     data."/native.dat" using 1:2 with lines lw 2 lc rgb "#d95f02" title "plug-in natively (Release)", \
     data."/cp.dat" using 1:2 with lines lw 2 lc rgb "#555555" title "double copy, cp"
