" Help text files: written back with the line ends and the last line they
" were read with, and no line wrapped by Vim (their encoding, code page
" 437, is settled when the file is read: ftdetect/ravelo.vim).
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1
setlocal textwidth=0
setlocal nofixendofline
let b:undo_ftplugin = 'setlocal textwidth< fixendofline<'
