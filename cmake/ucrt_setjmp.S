/* winpthreads is built against msvcrt and calls _setjmp; the UCRT exports the same
   function as __intrinsic_setjmp. A tail jump keeps the caller's frame, as setjmp needs. */
    .text
    .globl _setjmp
_setjmp:
    jmp __intrinsic_setjmp
