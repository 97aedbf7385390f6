" ALE: ravelo-check's language server for help text files. The program is
" found on the PATH unless g:ale_ravelo_ravelo_check_executable names it.
call ale#Set('ravelo_ravelo_check_executable', 'ravelo-check')

call ale#linter#Define('ravelo', {
\   'name': 'ravelo_check',
\   'lsp': 'stdio',
\   'executable': {b -> ale#Var(b, 'ravelo_ravelo_check_executable')},
\   'command': '%e --lsp',
\   'project_root': {b -> expand('#' . b . ':p:h')},
\   'language': 'ravelo',
\})
