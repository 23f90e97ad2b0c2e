#!/bin/sh
# The shells' completions that the build generates from each program's
# description of its options: one table of partial command lines, each
# completed by bash (the function called as bash calls it: COMP_LINE,
# COMP_POINT, COMP_WORDS split at ':' and '=' as bash splits them,
# COMP_CWORD; COMPREPLY read), by zsh (its real completion system, in a
# pseudo-terminal) and by fish (complete -C); all three must give the
# table's words. Where the table says OPTIONS it means every option that
# the program's --help lists, LONG those of them that begin with "--". Each shell is skipped when it is not installed.
. "${STLVIEW_SOURCE:?STLVIEW_SOURCE must name the source tree}/tests/e2e/lib.sh"
completions=$build/completions
need "$build/viewer/stlview" "$stlsnap" "$make_stl"

# A folder to complete names in: models in any case, another file, a folder,
# and a model whose name begins with '-'.
mkdir -p "$tmp/w/d/sub"
touch "$tmp/w/d/a.stl" "$tmp/w/d/B.STL" "$tmp/w/d/Up.Stl" "$tmp/w/d/c.txt" "$tmp/w/d/a.stl.png" "$tmp/w/-odd.stl"
cd "$tmp/w" || exit 1

# The options that --help lists, but "--", which is no word to complete.
options() {
  "$build/$(path "$1")" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | grep -vx -- '--' | sort | tr '\n' ' '
}
path() { case "$1" in stlview) echo viewer/stlview ;; *) echo "tools/$1" ;; esac; }

# Each row: program, partial line (to the cursor), the words completed, and
# zsh's where they differ: it offers the options where no name can go, and
# names that begin with '-' where a name can. Names of files are compared
# without their folder and a folder's "/".
rows() {
  cat <<'EOF'
stlsnap|stlsnap --|LONG
stlsnap|stlsnap --k|--keys
stlsnap|stlsnap --th|--threads --thumbnail
stlsnap|stlsnap --keys 1:dr|1:drag: 1:drop:
stlsnap|stlsnap --keys 12:ente|12:enter
stlsnap|stlsnap --keys 1:x,2:wh|1:x,2:wheel:
stlsnap|stlsnap --keys=3:kp|--keys=3:kp+ --keys=3:kp-
stlsnap|stlsnap --keys x|
stlsnap|stlsnap --fit --keys 1:re|1:reload:
stlsnap|stlsnap --turn |x: y: z:
stlsnap|stlsnap --turn x:3,z|x:3,z:
stlsnap|stlsnap --frames |
stlsnap|stlsnap --frames 2 d/|a.stl B.STL Up.Stl sub
stlsnap|stlsnap d/a.stl d/|a.stl a.stl.png B.STL c.txt sub Up.Stl
stlsnap|stlsnap d/a.stl out.png ||OPTIONS
stlsnap|stlsnap -- -|-odd.stl
stlview|stlview -|OPTIONS|OPTIONS -odd.stl
stlview|stlview --f|--fit
stlview|stlview --fit d/|a.stl B.STL Up.Stl sub
stlview|stlview d/U|Up.Stl
stlview|stlview -- --|
make_stl|make_stl |cube letter sphere torus
make_stl|make_stl --text s|sphere
make_stl|make_stl cube 12 d/|a.stl B.STL Up.Stl sub
make_stl|make_stl cube 12 x.stl |
EOF
}

# The words as the table compares them: sorted, without folders.
normal() { tr ' ' '\n' | sed 's|/$||; s|.*/||' | grep -v '^$' | sort -u | tr '\n' ' '; }

bash_complete() { # program line
  bash --norc --noprofile -c '
    . "$1/bash/$2"
    line=$3
    COMP_LINE=$line COMP_POINT=${#line}
    # Bash splits at blanks, and makes each run of ":" and "=" a word of its own.
    words=()
    read -ra parts <<<"$line"
    [[ $line == *" " || -z $line ]] && parts+=("")
    for part in "${parts[@]}"; do
      while [[ $part =~ ^([^:=]*)([:=]+)(.*)$ ]]; do
        [[ -n ${BASH_REMATCH[1]} ]] && words+=("${BASH_REMATCH[1]}")
        words+=("${BASH_REMATCH[2]}")
        part=${BASH_REMATCH[3]}
      done
      [[ -n $part || ${#words[@]} == 0 || $line == *" " ]] && words+=("$part")
    done
    COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
    compopt() { :; }
    "_$2"
    # What bash puts on the line: the word up to its last ":" or "=", then the reply.
    whole=${parts[${#parts[@]} - 1]}
    head=${whole%"${whole##*[:=]}"}
    for reply in "${COMPREPLY[@]}"; do printf "%s\n" "$head$reply"; done
  ' sh "$completions" "$1" "$2"
}

fish_complete() { # program line
  fish --no-config -c "source '$completions/fish/$1.fish'; complete -C '$2'" | cut -f1
}

# zsh's completion system in a pseudo-terminal: Tab after the line, each match
# (with the prefix that compadd keeps apart) written to a file by a wrapper of
# compadd; calls with -O, -A or -D only filter lists and add no match.
cat >"$tmp/zsh_complete.zsh" <<'EOF'
zmodload zsh/zpty
line=$1 dir=$2 out=$3
zpty z zsh -f -i
zpty -w z "fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() { [[ \" \$* \" == *' -'[OAD]' '* ]] && { builtin compadd \"\$@\"; return; }; local -a hits; builtin compadd -A hits \"\$@\"; (( \${#hits} )) && print -rl -- \"\${(@)IPREFIX}\${(@)^hits}\" >>| $out; builtin compadd \"\$@\"; }"
zpty -w z "echo RE''ADY"
zpty -r z reply '*READY*' || exit 1
zpty -w -n z "$line"$'\t'
zpty -w z " ; echo DO''NE"
zpty -r z reply '*DONE*' || exit 1
zpty -d z
EOF
zsh_complete() { # program line
  rm -f "$tmp/zsh.out"
  timeout 20 zsh -f "$tmp/zsh_complete.zsh" "$2" "$completions/zsh" "$tmp/zsh.out" >/dev/null 2>&1 ||
    echo "(zsh did not finish)"
  cat "$tmp/zsh.out" 2>/dev/null
}

rows >"$tmp/rows"
for program in stlview stlsnap make_stl; do
  eval "options_$program=\$(options $program)"
done
for shell in bash zsh fish; do
  if ! command -v "$shell" >/dev/null 2>&1; then
    echo "skipped: $shell is not installed"
    continue
  fi
  echo "== $shell"
  for program in stlview stlsnap make_stl; do
    case $shell in
    bash) file=$completions/bash/$program ;;
    zsh) file=$completions/zsh/_$program ;;
    fish) file=$completions/fish/$program.fish ;;
    esac
    check "$shell: the build made $file" test -s "$file"
  done
  # Loading alone: no output, no error.
  case $shell in
  bash)
    out=$(bash --norc -c ". '$completions/bash/stlsnap' && complete -p stlsnap" 2>&1)
    check "bash: the file loads and binds _stlsnap ($out)" test "$out" = "complete -F _stlsnap stlsnap"
    ;;
  zsh)
    out=$(zsh -f -c "fpath=('$completions/zsh' \$fpath); autoload -Uz compinit; compinit -u -D; echo \$_comps[stlsnap]" 2>&1)
    check "zsh: compinit finds _stlsnap by its #compdef ($out)" test "$out" = _stlsnap
    ;;
  fish)
    out=$(fish --no-config -c "source '$completions/fish/stlsnap.fish'" 2>&1)
    check "fish: the file loads without a word ($out)" test -z "$out"
    ;;
  esac
  while IFS='|' read -r program line want zsh_want; do
    [ "$shell" = zsh ] && [ -n "$zsh_want" ] && want=$zsh_want
    eval "all=\$options_$program"
    long=$(echo "$all" | tr ' ' '\n' | grep -- '^--' | tr '\n' ' ')
    want=$(echo "$want" | sed "s/OPTIONS/$all/; s/LONG/$long/")
    got=$("${shell}_complete" "$program" "$line" | normal)
    want=$(echo "$want" | normal)
    if [ "$got" = "$want" ]; then
      ok "$shell: [$line] -> [$want]"
    else
      fail "$shell: [$line] -> [$got], want [$want]"
    fi
  done <"$tmp/rows"
done
exit $status
