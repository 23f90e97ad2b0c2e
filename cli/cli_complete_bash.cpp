// bash's completion: the description as two case tables, and one engine that
// walks the words before the cursor as the parser does.
#include <stdio.h>

#include "cli/cli_complete.h"

// Bash splits words at the ':' and '=' of COMP_WORDBREAKS, so the engine
// joins the pieces that no blank separates, completes the whole word, and
// hands back only what follows its last ':' or '=', as bash replaces.
static const char* const engine = R"SH(
# The word being completed, and @P@_kind/@P@_words/@P@_prefix for it.
_@P@_context() {
    local line=${COMP_LINE:0:COMP_POINT} i w trimmed
    local -a words=()
    for ((i = 0; i <= COMP_CWORD; i++)); do
        trimmed=${line#"${line%%[![:space:]]*}"}
        w=${COMP_WORDS[i]}
        ((i == COMP_CWORD)) && w=$trimmed
        if ((i > 0)) && [[ ${#trimmed} == "${#line}" ]]; then
            words[${#words[@]} - 1]+=$w
        else
            words+=("$w")
        fi
        line=${trimmed:${#w}}
    done
    local n=${#words[@]} k operand=0 done=0 wants
    cur=${words[n - 1]}
    @P@_kind="" @P@_words="" @P@_prefix=""
    for ((k = 1; k < n - 1; k++)); do
        w=${words[k]}
        if ((done)) || [[ $w != -?* ]]; then
            ((operand++))
        elif [[ $w == -- ]]; then
            done=1
        elif [[ $w != *=* ]] && wants=$(_@P@_option "$w"); then
            if ((k == n - 2)); then
                read -r @P@_kind @P@_words <<<"$wants"
                return
            fi
            ((k++))
        fi
    done
    if ((!done)) && [[ $cur == --*=* ]] && wants=$(_@P@_option "${cur%%=*}"); then
        read -r @P@_kind @P@_words <<<"$wants"
        @P@_prefix=${cur%%=*}=
    elif ((!done)) && [[ $cur == -* ]]; then
        @P@_kind=option
    elif wants=$(_@P@_operand "$operand"); then
        read -r @P@_kind @P@_words <<<"$wants"
    fi
}

_@P@() {
    local cur @P@_kind @P@_words @P@_prefix w head
    _@P@_context
    local value=${cur#"$@P@_prefix"}
    COMPREPLY=()
    case $@P@_kind in
    option)
        COMPREPLY=($(compgen -W "$_@P@_options" -- "$cur"))
        ;;
    words)
        COMPREPLY=($(compgen -P "$@P@_prefix" -W "$@P@_words" -- "$value"))
        ;;
    list | framed)
        head=${value%"${value##*,}"}
        value=${value##*,}
        if [[ $@P@_kind == framed ]]; then
            [[ $value =~ ^[0-9]+: ]] || return 0
            head+=${BASH_REMATCH[0]}
            value=${value#"${BASH_REMATCH[0]}"}
        fi
        for w in $@P@_words; do
            [[ ${w,,} == "${value,,}"* ]] && COMPREPLY+=("$@P@_prefix$head$w")
        done
        compopt -o nospace 2>/dev/null
        ;;
    model | file | dir)
        value=${value#[\"\']}
        value=${value//\\/}
        local -a found
        if [[ $@P@_kind == dir ]]; then
            mapfile -t found < <(compgen -d -- "$value")
        else
            mapfile -t found < <(compgen -f -- "$value")
        fi
        for w in "${found[@]}"; do
            if [[ $@P@_kind == model && ! -d $w ]]; then
                [[ ${w,,} == *.stl ]] || continue
            fi
            COMPREPLY+=("$@P@_prefix$w")
        done
        compopt -o filenames 2>/dev/null
        ;;
    esac
    # What bash replaces: the part after the word's last ':' or '='.
    local cut=""
    [[ $COMP_WORDBREAKS == *:* && $cur == *:* ]] && cut=${cur%"${cur##*:}"}
    if [[ $COMP_WORDBREAKS == *=* && $cur == *=* ]]; then
        w=${cur%"${cur##*=}"}
        ((${#w} > ${#cut})) && cut=$w
    fi
    [[ -n $cut ]] && COMPREPLY=("${COMPREPLY[@]#"$cut"}")
    return 0
}
complete -F _@P@ @P@
)SH";

// Prints the two lookup functions and the option list first, then the fixed engine, which finds
// them by names built from the program's name. That name also becomes part of shell variables such
// as NAME_kind, so it may hold only letters, digits and underscores. A change to the form of the
// echoed lines must be matched in the engine, which reads the first word as the kind and the rest
// as the word set.
void cli_complete_bash(const CliProgram* program) {
    printf("# bash completion for %s, generated from the options its parser reads: %s --completion bash\n",
           program->name, program->name);
    printf("\n# An option that takes a value: its kind and its words.\n_%s_option() {\n    case $1 in\n",
           program->name);
    for (int i = 0; i < cli_option_count(program); i++) {
        const CliOption* option = cli_option(program, i);
        // A switch gets no branch, so it falls to the "*" one below. Its status 1 tells the engine
        // that the next word is not this option's value but a word to be judged by itself.
        if (!option->value)
            continue;
        // An option --color of kind words with the set red and blue gives: --color) echo "words
        // red blue" ;; and the words stand unescaped in double quotes, so none may hold a double
        // quote, a dollar sign or a backquote.
        printf("    %s) echo \"%s", option->name, cli_kind_name(option->complete));
        // Each word brings its own leading space, which parts the first one from the kind. Without
        // a set nothing is added and the line holds the kind alone.
        cli_print_words(option->words);
        printf("\" ;;\n");
    }
    printf("    *) return 1 ;;\n    esac\n}\n");
    printf("\n# The operand at an index from 0: its kind and its words.\n_%s_operand() {\n    case $1 in\n",
           program->name);
    for (int i = 0; i < program->operand_count; i++) {
        const CliOperand* operand = &program->operands[i];
        int last = i == program->operand_count - 1;
        // A repeating last operand takes "*", which matches its own index and those after it. With
        // two operands and the second repeating, the branches are "0)" and "*)", so indexes 1, 2
        // and 3 all give the second one's kind. The shell takes the first branch that matches, so
        // "*" has to come after the numbered ones, as it does here.
        if (last && program->operands_repeat)
            printf("    *) echo \"%s", cli_kind_name(operand->complete));
        else
            printf("    %d) echo \"%s", i, cli_kind_name(operand->complete));
        cli_print_words(operand->words);
        printf("\" ;;\n");
    }
    // Past the last operand the lookup fails and the engine leaves the kind empty, so nothing is
    // offered. With a repeating operand the "*" branch is already there.
    if (!program->operands_repeat)
        printf("    *) return 1 ;;\n");
    // Closes the operand lookup and opens the list that the engine hands to compgen -W when the
    // word under the cursor starts with a dash. It holds switches and valued options alike, parted
    // by single spaces.
    printf("    esac\n}\n\n_%s_options=\"", program->name);
    for (int i = 0; i < cli_option_count(program); i++)
        printf("%s%s", i ? " " : "", cli_option(program, i)->name);
    printf("\"\n");
    // The engine's last line registers the completion function with bash. Its text begins with a
    // newline, which makes the blank line after the list.
    cli_print_template(engine, program->name);
}
