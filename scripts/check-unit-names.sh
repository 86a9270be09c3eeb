#!/usr/bin/env bash
# Checks that the helpers of the files compiled several to a unit have names of their own within
# their folder: the platform layer's libraries (platform/sim, platform/win32, platform/vcl and its
# fltk/) and the test programs (one folder under unittests/ each). What a file declares at the top
# of its anonymous namespace (a function, a constant, a struct, an alias) is seen by the files
# after it in the same unit. Two helpers of one name are either a compile error or, worse, two
# overloads where a call may quietly take the other file's one. A PrintTo is
# an overload by its parameter's type and is left out, as are namespace aliases and using-directives
# and -declarations, which may be repeated.
# Usage: check-unit-names.sh [source folder]. Prints each name with the files that declare it;
#        fails when there is one.
#        check-unit-names.sh --self-test: shows on a small tree that the check finds a shared
#        helper and passes a clean folder.
set -u

# Names declared at the top level of an anonymous namespace, one "name<TAB>file" a line. A
# declaration starts in the first column (the files' layout); comments and strings are dropped
# before braces are counted.
names_of() {
    awk '
    FNR == 1 { depth = 0; delete kind }
    {
        line = $0
        gsub(/"([^"\\]|\\.)*"/, "\"\"", line)
        gsub(/'"'"'([^'"'"'\\]|\\.)*'"'"'/, "0", line)
        sub(/\/\/.*/, "", line)
        top = depth > 0 && kind[depth] == "anon"
        for (i = 1; i < depth; i++) if (kind[i] != "anon" && kind[i] != "ns") top = 0
        if (top && line ~ /^[A-Za-z_]/ && line !~ /^(namespace|using namespace|TEST|TYPED_TEST|INSTANTIATE_|template)/) {
            name = ""
            if (match(line, /^(struct|class|enum( class)?|union)[ \t]+[A-Za-z_][A-Za-z_0-9]*/)) {
                name = substr(line, RSTART, RLENGTH); sub(/.*[ \t]/, "", name)
            } else if (match(line, /^using[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*=/)) {
                name = substr(line, RSTART, RLENGTH); sub(/[ \t]*=$/, "", name); sub(/.*[ \t]/, "", name)
            } else if (line ~ /^using[ \t]/) {
                name = ""
            } else if (match(line, /[A-Za-z_][A-Za-z_0-9]*[ \t]*[(=\[;{]/)) {
                name = substr(line, RSTART, RLENGTH); sub(/[ \t]*[(=\[;{]$/, "", name)
            }
            if (name != "" && name != "PrintTo" && name != "operator")
                print name "\t" FILENAME
        }
        rest = line
        while (match(rest, /namespace[ \t]*[A-Za-z_0-9:]*[ \t]*\{|[{}]/)) {
            token = substr(rest, RSTART, RLENGTH)
            rest = substr(rest, RSTART + RLENGTH)
            if (token == "}") { if (depth > 0) depth-- }
            else if (token == "{") kind[++depth] = "block"
            else if (token ~ /namespace[ \t]*\{/) kind[++depth] = "anon"
            else kind[++depth] = "ns"
        }
    }' "$@"
}

# Prints "folder: name in file, file" for each name declared by two files of one folder.
check() {
    local root=$1 found=0 dir
    for dir in "$root"/platform/sim/ "$root"/platform/win32/ "$root"/platform/vcl/ "$root"/platform/vcl/fltk/ \
               "$root"/unittests/*/; do
        local files=("$dir"*.cpp)
        [ -e "${files[0]}" ] || continue
        local shared
        shared=$(names_of "${files[@]}" | sort -u | awk -F'\t' '
            { n = $2; sub(/.*\//, "", n); files[$1] = files[$1] (count[$1]++ ? ", " : "") n }
            END { for (name in count) if (count[name] > 1) print name " in " files[name] }' | sort)
        if [ -n "$shared" ]; then
            while IFS= read -r line; do
                echo "${dir#"$root"/}: $line"
            done <<< "$shared"
            found=1
        fi
    done
    return $found
}

if [ "${1:-}" = "--self-test" ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/unittests/a" "$tree/unittests/b"
    printf 'namespace {\nnamespace fs = std::filesystem;\nusing a::Pattern;\nusing Row = int;\nstd::string Field(int at) {\n    return "{";\n}\nconstexpr int kStart = 1;\nvoid PrintTo(const A&, std::ostream*) {}\n}  // namespace\n' \
        > "$tree/unittests/a/OneTest.cpp"
    printf 'namespace x {\nnamespace {\nnamespace fs = std::filesystem;\nstd::string Field(long at, int n = 16) { return ""; }\nstruct kStart2 {};\nusing a::Pattern;\nusing Row = long;\nvoid PrintTo(const B&, std::ostream*) {}\n}  // namespace\nvoid Field(char);\n}  // namespace x\n' \
        > "$tree/unittests/a/TwoTest.cpp"
    printf 'namespace {\nint Field(int at) { return at; }\n}  // namespace\nTEST(B, C) {\n    int kStart = 0;\n}\n' \
        > "$tree/unittests/b/ThreeTest.cpp"
    out=$(check "$tree")
    status=$?
    [ "$status" -ne 0 ] || { echo "self-test: the check passed a shared helper"; exit 1; }
    [ "$out" = "unittests/a/: Field in OneTest.cpp, TwoTest.cpp
unittests/a/: Row in OneTest.cpp, TwoTest.cpp" ] || { echo "self-test: found instead: $out"; exit 1; }
    rm "$tree/unittests/a/TwoTest.cpp"
    check "$tree" || { echo "self-test: the check failed a clean tree"; exit 1; }
    echo "self-test passed"
    exit 0
fi

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
check "$root" || { echo "Each helper above needs a name of its own within its folder."; exit 1; }
