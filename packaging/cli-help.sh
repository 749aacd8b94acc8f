#!/bin/sh
# zumelto-cli's help as help2man reads it: the overview, then each command under a heading
# of its own with its use and its arguments and options. The program is named by
# $ZUMELTO_CLI.
set -eu
cli=${ZUMELTO_CLI:?names the zumelto-cli program}
if [ "${1:-}" = "--version" ]; then
  exec "$cli" --version
fi
# Its first line says what zumelto-cli is for, which the manual page says already.
"$cli" --help | sed 1d
for command in convert fonts list info log restore; do
  echo
  echo "Command $command:"
  # The first line says what the command does, the second how it is called; the
  # "Positionals:" and "Options:" headings would each become a section of their own. An
  # option that fills its column up to the text gets the two spaces help2man looks for.
  "$cli" "$command" --help |
    sed -e '1s/^/  /' -e '2s/^Usage: \(.*\)$/\n  Usage: \1\n/' -e '/^Positionals:$/d' \
      -e '/^Options:$/d' -e '/^$/d' -e 's/^\(  [^ ].\{25\}[^ ]\) \([^ ]\)/\1  \2/'
done
