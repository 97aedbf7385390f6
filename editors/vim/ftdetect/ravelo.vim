" Help text files for ravelo end in .txt like any text: a file is one when
" a line among its first 200 opens a topic header ("{{" and three numbers
" after the name). Such a file is code page 437 text, as the help viewer
" shows it, so it is read as code page 437 from the start: the check is
" made on the file's bytes before Vim decodes them.
function! s:IsHelpText(path) abort
  if !filereadable(a:path)
    return 0
  endif
  for l:line in readfile(a:path, 'b', 200)
    if l:line =~# '{{[^}]*,[^}]*,[^}]*,[^}]*}'
      return 1
    endif
  endfor
  return 0
endfunction

function! s:BeforeRead(path) abort
  if s:IsHelpText(a:path)
    let b:ravelo_help_text = 1
    let s:saved_fileencodings = &fileencodings
    set fileencodings=cp437
  endif
endfunction

function! s:AfterRead() abort
  if exists('s:saved_fileencodings')
    let &fileencodings = s:saved_fileencodings
    unlet s:saved_fileencodings
  endif
  if get(b:, 'ravelo_help_text', 0)
    " Over the "text" that .txt files get before this runs.
    set filetype=ravelo
  endif
endfunction

augroup ravelo_ftdetect
  autocmd!
  autocmd BufReadPre *.txt,*.TXT call s:BeforeRead(expand('<afile>:p'))
  autocmd BufReadPost *.txt,*.TXT call s:AfterRead()
augroup END
