#!/usr/bin/env bash
# Makes every part of a new program from the conventions of CONTRIBUTING.md:
#   scripts/new_program.sh NAME ["what it does"]
# NAME is the program's name in small letters; what it does is its README row
# ("counts the records of each value of a field"). It writes NAME/ (the code,
# its tests, its conventions row, its fuzz target, its completion entry and its
# manual page), the seed corpus fuzz/corpus/NAME/, the line of programs.txt, the
# README's row and section; then builds the program (BUILD_DIR, default build/)
# and takes its golden help screen from it. The program builds and runs the
# frame's part (help, /F, field names); its tests fail where its own work is
# still to be written: search the new files for "(what NAME".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-}
job=${2:-"(what it does)"}
if ! [[ $name =~ ^[a-z][a-z0-9]*$ ]]; then
    echo "usage: new_program.sh NAME [\"what it does\"]   (NAME: small letters and digits, a letter first)" >&2
    exit 2
fi
if grep -qx "$name" "$root/programs.txt" || [ -e "$root/$name" ] || [ -e "$root/fuzz/corpus/$name" ]; then
    echo "new_program.sh: $name exists already (programs.txt, $name/ or fuzz/corpus/$name/)" >&2
    exit 1
fi
upper=${name^^}
run="Run${name^}"
dir="$root/$name"
placeholder="(what $upper writes"
mkdir -p "$dir/golden" "$root/fuzz/corpus/$name"

cat >"$dir/CMakeLists.txt" <<EOF
kesto_program($name)
EOF

cat >"$dir/$name.h" <<EOF
#pragma once

#include "toolframe.h"

// ${job^}.
int $run(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
EOF

cat >"$dir/main.cpp" <<EOF
#include "$name.h"

int main(int argc, char** pArgv) { return RunMain($run, argc, pArgv); }
EOF

cat >"$dir/$name.cpp" <<EOF
#include "$name.h"

#include "inblocks.h"

namespace {
void WriteHelp(Tool& tool) {
    tool.HelpTitle("$upper, Tab Delimited File Tool, Version 1.00");
    tool.Help({
        "${job^}.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  $upper [/F] field",
        "",
        " /F      The first line of the input contains a list of field names.",
        " field   The field number or name (1 = first field).",
        "",
    });
    tool.HelpLimits();
}
}  // namespace

int $run(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("$upper", in, out, err);
    FieldIdentifier& field = tool.fields.Add(1);
    ProgramStart start;
    start.onPositional = [&](size_t& i) {
        field = args[i].c_str();
        return 0;
    };
    start.writeHelp = WriteHelp;
    if (auto status = tool.Start(args, start)) return *status;
    // The program's own work on the records: each record's fields, cut in place
    // up to the field asked for; the writer is this block's (see CONTRIBUTING.md).
    tool.ForEachRecord(field, [&](const FieldCuts& cuts, TextWriter& writer) {
        (void)cuts;
        (void)writer;
    });
    return tool.Finish();
}
EOF

cat >"$dir/${name}_test.cpp" <<EOF
#include "$name.h"

#include <gtest/gtest.h>

#include "cases.h"
#include "testing.h"

namespace {

const RunCase kCases[] = {
    {"its own work", "1", "a\tb\nc\td\n", "$placeholder for a<TAB>b and c<TAB>d)\n", "", 0},
};

TEST(${name^}, Cases) { ExpectRunCases($run, kCases); }

TEST(${name^}Executable, ExactBytes) {
    RunResult r = RunExecutable(${upper}_EXE, "/F 1", "Name\tCity\r\nAnn\tOslo\n");
    EXPECT_EQ(r.out, "$placeholder for Name<TAB>City and Ann<TAB>Oslo)\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
EOF

cat >"$dir/${name}_conventions.cpp" <<EOF
// $upper's row of the conventions every program keeps: what it writes for the
// records it reads, and the command lines it answers on its own.
#include "$name.h"

#include "conventions.h"

namespace {
// $upper 1
std::string Written(const Records& records) {
    std::string out;
    for (const std::string& r : records) out += "$placeholder for \"" + r + "\")\n";
    return out;
}
}  // namespace

// The traits (the last braces) are to be stated: {Parts::kSplit or Parts::kWhole,
// a command line with field number 2147483647 and what it writes for a<TAB>b}.
KESTO_CONVENTIONS_ROW("$upper", $run, ${upper}_EXE, "1", Written, false, OptionVariant::kAllLetters,
                      {
                          {"1 /H", "help.txt"},
                          {"1 /FX", nullptr, "Invalid option \"/FX\"."},
                      },
                      {})
EOF

cat >"$dir/${name}_fuzz.cpp" <<EOF
#include "$name.h"
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const std::vector<std::string> sets = {
        "1", "2", "/F 1", "/F name", "0", "2147483647",
    };
    return FuzzProgram($run, sets, pData, size);
}
EOF

# in the repository's style (the order of includes depends on the name)
if command -v clang-format >/dev/null; then
    clang-format -i "$dir"/*.cpp "$dir"/*.h
fi

cat >"$dir/$name.bash" <<EOF
# $name: its option letters.
_kestoline_letters[$name]="F H"
EOF

today=$(date -u +%Y-%m-%d)
cat >"$dir/$name.1" <<EOF
.TH $upper 1 $today "$upper 1.00" "Kestoline Tools"
.SH NAME
$name \\- $job, for tab-delimited text
.SH SYNOPSIS
.B $name
.RB [ /F ]
.I field
.br
.B $name
.B /?\\&
|
.B \\-\\-help
|
.B \\-\\-version
.SH DESCRIPTION
.B $name
reads records from standard input, one a line with fields separated by TAB,
and $placeholder).
.SH OPTIONS
Options start with
.B /
or
.BR \\- ;
their letters are case-insensitive.
.TP
.B /F
The first input line is the title line: it names the fields.
.TP
.BR /? ", " /H ", " \\-\\-help
Write the help screen to standard output and exit with status 0.
.TP
.B \\-\\-version
Write the program's title line with its version and the copyright line, and exit
with status 0.
.TP
.B \\-\\-lf
End every line written with LF alone instead of CR LF: standard output,
messages and the screens.
It may stand wherever an option may; see
.BR kestoline (7).
.SH EXIT STATUS
0 after a completed run or a help screen; 1 after an error, with the message
and the line
.B Type \\(dq$upper /?\\(dq for help.\\&
on standard error.
.SH EXAMPLES
Run from the
.I examples
folder of the source tree (CR bytes of the output left out):
.PP
.EX
.ta 8n +8n +8n +8n +8n +8n +8n +8n
\$ $name /F name < people.tsv
$placeholder)
.EE
.DT
.SH SEE ALSO
.BR kestoline (7)
EOF

# Seed corpus: the first byte picks the argument set, the rest is standard input.
printf '\000a\tb\tc\nd\te\n' >"$root/fuzz/corpus/$name/basic"
printf '\002Name\tCity\r\nAnn\tOslo\r\nBob\x1a\tBergen\n' >"$root/fuzz/corpus/$name/title"
{
    printf '\001'
    for i in $(seq 1 300); do printf 'r%d\tv%d\t\tx\r\n' "$i" $((i % 7)); done
} >"$root/fuzz/corpus/$name/blocks"

echo "$name" >>"$root/programs.txt"

# The README: the row after the table's last, and a section after the last program's.
awk -v row="| \`$name\` | $job |" -v name="$name" -v placeholder="$placeholder" '
    /^\| `[a-z0-9]*` \| / { last_row = NR }
    /^## The programs/ { programs = 1 }
    programs && /^## / && !/^## The programs/ && !section { section = NR; programs = 0 }
    { lines[NR] = $0 }
    END {
        for (i = 1; i <= NR; i++) {
            if (i == section) {
                print "### " name ": (what it does, in a few words)"
                print ""
                print "```sh"
                print "$ " name " /F name < people.tsv"
                print placeholder ")"
                print "```"
                print ""
                print "(What a user needs to know beyond the example.)"
                print ""
            }
            print lines[i]
            if (i == last_row) print row
        }
    }' "$root/README.md" >"$root/README.md.new"
mv "$root/README.md.new" "$root/README.md"

echo "==> Made $name/, fuzz/corpus/$name/, and $name's line in programs.txt and row and section in README.md"
echo "==> Building $name, for its golden help screen"
bash "$root/scripts/build.sh" --target "$name" >"${TMPDIR:-/tmp}/new_program_$name.log" 2>&1 || {
    cat "${TMPDIR:-/tmp}/new_program_$name.log"
    echo "new_program.sh: $name did not build" >&2
    exit 1
}
build=${BUILD_DIR:-$root/build}
"$build/$name/$name" '/?' | tr -d '\r' >"$dir/golden/help.txt"
echo "==> $name/golden/help.txt written from $build/$name/$name /?"
echo "Next: write $name's own work in $name/$name.cpp and what it writes where the new files"
echo "say \"$placeholder\" ($name/${name}_test.cpp, $name/${name}_conventions.cpp with its"
echo "traits, $name/$name.1, README.md); then run: bash scripts/test.sh $name"
