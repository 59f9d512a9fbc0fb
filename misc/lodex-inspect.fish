# fish completion for lodex-inspect.
#
# Completes the command, the options of each command with their
# descriptions, the action of cache (stats or clear), and package names
# (with theirs) from the --list-all of the lodex beside lodex-inspect.

# Package names, each described by the rest of its --list-all line.
function __lodex_inspect_packages
    # TRIPLET-lodex-inspect asks TRIPLET-lodex, /path/lodex-inspect /path/lodex.
    set -l lodex (string replace -r -- '-inspect$' '' (commandline -opc)[1])
    command $lodex --list-all 2>/dev/null | string replace -r '^(\S+)\s+' '$1\t'
end

set -l answer_commands json inputs why graph sbom
set -l commands $answer_commands cache
complete -c lodex-inspect -f
complete -c lodex-inspect -n "not __fish_seen_subcommand_from $commands" -a json \
    -d 'the answer of lodex --cflags --libs as one JSON document'
complete -c lodex-inspect -n "not __fish_seen_subcommand_from $commands" -a inputs -d 'what the answer depends on'
complete -c lodex-inspect -n "not __fish_seen_subcommand_from $commands" -a why \
    -d 'why the answer for each module is what it is'
complete -c lodex-inspect -n "not __fish_seen_subcommand_from $commands" -a graph \
    -d 'the requirement graph of the answer in DOT'
complete -c lodex-inspect -n "not __fish_seen_subcommand_from $commands" -a sbom \
    -d 'the software bill of materials of the answer'
complete -c lodex-inspect -n "not __fish_seen_subcommand_from $commands" -a cache \
    -d 'the answer cache of lodex (LODEX_CACHE_DIR)'
complete -c lodex-inspect \
    -n "__fish_seen_subcommand_from $answer_commands; and not string match -q -- '-*' (commandline -ct)" \
    -a '(__lodex_inspect_packages)'
# cache takes one action and no options of an answer.
complete -c lodex-inspect -n "__fish_seen_subcommand_from cache; and not __fish_seen_subcommand_from stats clear" \
    -a stats -d 'what the cache holds: its directory, records, bytes and limit'
complete -c lodex-inspect -n "__fish_seen_subcommand_from cache; and not __fish_seen_subcommand_from stats clear" \
    -a clear -d 'remove every record'
complete -c lodex-inspect -s h -l help -d 'Show help options'
complete -c lodex-inspect -l version -d 'output version of lodex-inspect'
complete -c lodex-inspect -n 'not __fish_seen_subcommand_from cache' -l static -d 'the answer for static linking'
complete -c lodex-inspect -n 'not __fish_seen_subcommand_from cache' -l define-variable -x \
    -d 'set variable NAME to VALUE, as lodex does'
complete -c lodex-inspect -n '__fish_seen_subcommand_from inputs' -l paths -d 'the files and directories to watch'
complete -c lodex-inspect -n '__fish_seen_subcommand_from inputs' -l depfile -r -F -d 'write a Make-style depfile'
complete -c lodex-inspect -n '__fish_seen_subcommand_from inputs' -l target -r -F -d 'the target the depfile names'
complete -c lodex-inspect -n '__fish_seen_subcommand_from why' -l json -d 'the facts as JSON'
complete -c lodex-inspect -n '__fish_seen_subcommand_from graph' -l format -x -a 'dot json' \
    -d 'dot (the default) or json'
complete -c lodex-inspect -n '__fish_seen_subcommand_from graph' -l depth -x -d 'only the packages within N requirements'
complete -c lodex-inspect -n '__fish_seen_subcommand_from graph' -l reduce -d 'leave out the edges that longer paths imply'
complete -c lodex-inspect -n '__fish_seen_subcommand_from graph' -l labels -x -a 'all none differing' \
    -d 'the constraints drawn: all (the default), none or differing'
complete -c lodex-inspect -n '__fish_seen_subcommand_from sbom' -l format -x -a 'cyclonedx-1.6 spdx-2.3 spdx-3.0' \
    -d 'cyclonedx-1.6 (the default), spdx-2.3 or spdx-3.0'
