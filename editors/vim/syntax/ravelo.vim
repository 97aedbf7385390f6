" A help text file: topic headers "{{ name, menu, order, next menu}" and
" the text between them. Headers, their names and numbers stand out; a
" header that the line ends inside, and a number field that holds more
" than digits and blanks, show as errors. The character after "{{" is not
" part of the name (ravelo passes it by), so it shows as the header's.
if exists('b:current_syntax')
  finish
endif

syntax match raveloHeader /{{.\{-}}/ contains=raveloName,raveloNumber,raveloBadNumber,raveloComma oneline
syntax match raveloName /\%({{.\)\@<=[^,}]*/ contained
syntax match raveloComma /,/ contained
syntax match raveloNumber /\%(,\s*\)\@<=\d\+\ze\s*[,}]/ contained
syntax match raveloBadNumber /\%(,\s*\)\@<=[^,} \t]*[^0-9,} \t][^,}]*\ze[,}]/ contained
syntax match raveloOpenHeader /{{[^}]*$/
syntax match raveloConflict /^\%(<<<<<<<\|=======\|>>>>>>>\)\%( .*\)\=$/

highlight default link raveloHeader Statement
highlight default link raveloName Identifier
highlight default link raveloComma Delimiter
highlight default link raveloNumber Number
highlight default link raveloBadNumber Error
highlight default link raveloOpenHeader Error
highlight default link raveloConflict Error

let b:current_syntax = 'ravelo'
