# The lowest, median and highest of a column of numbers sorted ascending (one a line),
# printed through fmt (three numbers; awk's escapes such as \n apply). Used by the
# bench/*.sh timing scripts: awk -v fmt='...' -f bench/spread.awk
{ v[NR] = $1 }
END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf fmt, v[1], m, v[NR]
}
