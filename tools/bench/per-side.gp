# The time per side against the side number, from scripts/bench's data:
#   gnuplot -e "data='DIR'; out='FILE.png'" tools/bench/per-side.gp
# Each line is one run into one folder that fills up; a point is the mean time of the 100
# sides before it. Lower is faster.
set terminal pngcairo size 1100,760 font ",11"
set output out
set title "How long one side takes as a batch folder fills up (G4 pages of 34 KB, all in one document)\n{/*0.85 each point: the mean of the 100 sides before it; lower is faster}"
set xlabel "side number (how many sides the batch folder already holds)"
set ylabel "milliseconds per side (log scale)"
set logscale y
set grid
set yrange [0.01:100]
set key inside bottom right Left reverse opaque box spacing 1.2 width -4 title "what each line times"
plot data."/tiffcp.dat" using 1:2 with linespoints lw 2 pt 7 lc rgb "#7b2cbf" title "libtiff's tiffcp -a adding one page, a new process per page (for scale)", \
     data."/wine-apartment.dat" using 1:2 with lines lw 2 lc rgb "#1b7837" title "the plug-in under Wine, host thread in a COM apartment: a whole side (copy, page appended, both index lines)", \
     data."/copyfile.dat" using 1:2 with lines lw 2 lc rgb "#5ab4e5" title "baseline under Wine: the same bytes copied twice with CopyFileA, into two folders that fill alike", \
     data."/native.dat" using 1:2 with lines lw 2 lc rgb "#d95f02" title "the plug-in built natively (Release): a whole side", \
     data."/cp.dat" using 1:2 with lines lw 2 lc rgb "#555555" title "baseline natively: the same bytes copied twice with cp"
