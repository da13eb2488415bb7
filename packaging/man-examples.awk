# The EXAMPLES of tessaloom-cli's manual page, from its --help: help2man would take each
# continued command line or indented command for an option or a list item, so the examples
# are set as they are shown (no filling), and the exit statuses become a section of their
# own.
# Usage: awk -f man-examples.awk HELP_TEXT HELP2MAN_PAGE > PAGE
function roff(line) {
  gsub(/\\/, "\\e", line)
  gsub(/-/, "\\-", line)
  if (line ~ /^['.]/) line = "\\&" line
  return line
}
FNR == NR {
  if ($0 ~ /^Examples:/) { part = "examples"; next }
  if ($0 ~ /^Exit status: /) { part = "status"; sub(/^Exit status: /, "") }
  if (part == "examples") examples = examples roff($0) "\n"
  else if (part == "status") status = status roff($0) "\n"
  next
}
/^\.SH EXAMPLES/ {
  sub(/\n+$/, "\n", examples)
  printf ".SH EXAMPLES\n.nf\n%s.fi\n.SH \"EXIT STATUS\"\n%s", examples, status
  skipping = 1
  next
}
/^\.SH / { skipping = 0 }
!skipping { print }
