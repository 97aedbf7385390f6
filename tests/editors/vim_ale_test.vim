" Vim with editors/vim on its runtime path and ALE running ravelo-check's
" server: the help file is recognised and read as code page 437, and the
" problems ALE lists are ravelo-check --json's. Run as
"   RAVELO_CHECK=... HELP_FILE=... vim -Nu NONE -i NONE -es \
"     --cmd 'set rtp^=editors/vim' -S tests/editors/vim_ale_test.vim
" Any mismatch ends Vim with status 1 and says what on standard error.
function! s:Fail(message) abort
  call writefile(['vim_ale_test: ' . a:message], '/dev/stderr')
  cquit 1
endfunction

function! s:Expect(condition, message) abort
  if !a:condition
    call s:Fail(a:message)
  endif
endfunction

let s:check = $RAVELO_CHECK
let s:file = $HELP_FILE
let g:ale_linters = {'ravelo': ['ravelo_check']}
let g:ale_ravelo_ravelo_check_executable = s:check
let g:ale_lint_delay = 0
packadd ale
filetype plugin on
syntax on
execute 'edit ' . fnameescape(s:file)
call s:Expect(&filetype ==# 'ravelo', 'filetype is "' . &filetype . '"')
call s:Expect(&fileencoding ==# 'cp437', 'fileencoding is "' . &fileencoding . '"')

let s:wanted = json_decode(system(shellescape(s:check) . ' --json ' . shellescape(s:file)))
call s:Expect(len(s:wanted) > 0, 'ravelo-check --json finds nothing in ' . s:file)
" ALE lints once the buffer is entered; its server answers in the
" background while Vim sleeps.
ALELint
let s:waited = 0
while len(ale#engine#GetLoclist(bufnr(''))) < len(s:wanted) && s:waited < 200
  sleep 50m
  let s:waited += 1
endwhile
sleep 300m
let s:got = ale#engine#GetLoclist(bufnr(''))
call s:Expect(len(s:got) == len(s:wanted), len(s:got) . ' problems, ' . len(s:wanted) . ' expected')

function! s:ByPlace(a, b) abort
  return a:a[0] != a:b[0] ? a:a[0] - a:b[0] : a:a[1] - a:b[1]
endfunction
" Each as [line, column, type, code, message]. ALE takes the server's
" character (UTF-16 code units, which for code page 437 text are its
" bytes) plus one as the column, and lists information as warnings.
let s:types = {'error': 'E', 'warning': 'W', 'note': 'W'}
let s:expected = map(copy(s:wanted), {_, w -> [w.line, w.column, s:types[w.severity], w.check, w.message]})
let s:seen = map(copy(s:got), {_, g -> [g.lnum, g.col, g.type, get(g, 'code', ''), g.text]})
call sort(s:expected, function('s:ByPlace'))
call sort(s:seen, function('s:ByPlace'))
for s:i in range(len(s:expected))
  call s:Expect(s:seen[s:i] ==# s:expected[s:i],
        \ 'problem ' . (s:i + 1) . ': ' . string(s:seen[s:i]) . ', expected ' . string(s:expected[s:i]))
endfor
qall!
