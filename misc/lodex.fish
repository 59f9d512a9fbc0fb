# fish completion for lodex.
#
# Completes options with their descriptions, package names (with theirs)
# from `lodex --list-all`, which searches the LODEX_PATH and LODEX_LIBDIR in
# effect, and after --variable= the variables of the packages already on
# the command line.

# Package names, each described by the rest of its --list-all line.
function __lodex_packages
    command lodex --list-all 2>/dev/null | string replace -r '^(\S+)\s+' '$1\t'
end

# The variables of the packages named before the word being completed.
function __lodex_variables
    set -l given
    for word in (commandline -opc)[2..-1]
        string match -q -- '-*' $word; or set -a given $word
    end
    test (count $given) -gt 0; or return
    command lodex --print-variables $given 2>/dev/null | sort -u
end

complete -c lodex -f
complete -c lodex -n 'not string match -q -- "-*" (commandline -ct)' -a '(__lodex_packages)'
complete -c lodex -s h -l help -d 'Show help options'
complete -c lodex -l version -d 'output version of lodex'
complete -c lodex -l modversion -d 'output version for package'
complete -c lodex -l atleast-lodex-version -x -d 'require given version of lodex'
complete -c lodex -l libs -d 'output all linker flags'
complete -c lodex -l static -d 'output linker flags for static linking'
complete -c lodex -l short-errors -d 'print short errors'
complete -c lodex -l libs-only-l -d 'output -l flags'
complete -c lodex -l libs-only-other -d 'output other libs (e.g. -pthread)'
complete -c lodex -l libs-only-L -d 'output -L flags'
complete -c lodex -l cflags -d 'output all pre-processor and compiler flags'
complete -c lodex -l cflags-only-I -d 'output -I flags'
complete -c lodex -l cflags-only-other -d 'output cflags not covered by the cflags-only-I option'
complete -c lodex -l variable -x -a '(__lodex_variables)' -d 'get the value of variable named NAME'
complete -c lodex -l define-variable -x -d 'set variable NAME to VALUE'
complete -c lodex -l exists -d 'return 0 if the module(s) exist'
complete -c lodex -l print-variables -d 'output list of variables defined by the module'
complete -c lodex -l uninstalled -d 'return 0 if the uninstalled version of one or more module(s) or their dependencies will be used'
complete -c lodex -l atleast-version -x -d 'return 0 if the module is at least version VERSION'
complete -c lodex -l exact-version -x -d 'return 0 if the module is at exactly version VERSION'
complete -c lodex -l max-version -x -d 'return 0 if the module is at no newer than version VERSION'
complete -c lodex -l list-all -d 'list all known packages'
complete -c lodex -l debug -d 'show verbose debug information'
complete -c lodex -l print-errors -d 'show verbose information about missing or conflicting packages'
complete -c lodex -l silence-errors -d 'be silent about errors'
complete -c lodex -l errors-to-stdout -d 'print errors from --print-errors to stdout not stderr'
complete -c lodex -l print-provides -d 'print which packages the package provides'
complete -c lodex -l print-requires -d 'print which packages the package requires'
complete -c lodex -l print-requires-private -d 'print which packages the package requires for static linking'
