# Sourced by wine-run.sh and scripts/screenshot. Debian's Wine does not load the
# fonts of fonts-wine from its data folder here, so dialogs fell back to a wider
# face (labels cut) and the caption's buttons lost their Marlett glyphs (a close
# box drawn as "r"). Fonts in the prefix's own Fonts folder it loads.
#   wine_fonts PREFIX
wine_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  [ -f "$fonts/marlett.ttf" ] && return 0
  [ -d /usr/share/wine/fonts ] || { echo "fonts-wine is not installed: dialogs will not show their own font" >&2; return 0; }
  mkdir -p "$fonts" && cp /usr/share/wine/fonts/* "$fonts/"
}
