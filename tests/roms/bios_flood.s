@ bios_flood.gba: 512 bytes that ask the BIOS for hours of work in one call.
@
@ Title "BIOS FLOOD", game code "QBFL", maker "01". Mode 3, so the picture shows the first
@ 76,800 bytes of VRAM, where the calls write. The keys held when the program starts
@ choose the call:
@   none  BgAffineSet (SWI 0x0E) of 0xFFFFFFFF records from the ROM to VRAM
@   A     ObjAffineSet (SWI 0x0F) of 0xFFFFFFFF records, halfwords side by side
@   B     HuffUnComp (SWI 0x13) of 0xFFFF bytes whose tree, in zeroed work RAM, never
@         reaches a leaf
@ On the real machine each call runs for hours; the program never gets past it.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x42, 0x49, 0x4F, 0x53, 0x20, 0x46, 0x4C, 0x4F, 0x4F, 0x44, 0x00, 0x00 @ "BIOS FLOOD"
    header_bytes 0x51, 0x42, 0x46, 0x4C @ "QBFL"
    header_bytes 0x30, 0x31         @ "01"
    header_end

start:                              @ 0xC0: not a branch (see key_colours.s)
    mov     r0, #0x04000000
    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]
    add     r4, r0, #0x130
    ldrh    r4, [r4]                @ KEYINPUT: a clear bit is a held key
    mov     r1, #0x06000000         @ destination: the screen
    mvn     r2, #0                  @ count 0xFFFFFFFF
    tst     r4, #2
    beq     huffman
    mov     r0, #0x08000000         @ source: the ROM and what reads beyond it
    mov     r3, #2                  @ ObjAffineSet: 2 bytes between the halfwords
    tst     r4, #1
    swieq   0x0F0000
    swine   0x0E0000
    b       .

huffman:
    mov     r0, #0x02000000
    ldr     r3, =0x00FFFF28         @ 0xFFFF bytes of 8-bit symbols; tree size byte 0
    str     r3, [r0]
    swi     0x130000
    b       .

    .pool
    .org    0x200
