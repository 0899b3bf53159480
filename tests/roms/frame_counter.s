@ frame_counter.gba: a GBA test program whose picture changes every frame.
@
@ Title "FRAME COUNT", game code "QFRC", maker "01". No sound, no save memory.
@
@ At the start of every vertical blank the program adds one to a counter in IWRAM and
@ fills the whole mode-3 screen with the counter's low 15 bits taken as a 5-bit GBA
@ colour (red = bits 0-4, green = 5-9, blue = 10-14): the first fill shows colour 1, the
@ next colour 2, and so on. Since the picture follows from the machine's own state and
@ not from the keys, two runs show the same pictures only when their states agree.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x46, 0x52, 0x41, 0x4D, 0x45, 0x20, 0x43, 0x4F, 0x55, 0x4E, 0x54, 0x00 @ "FRAME COUNT"
    header_bytes 0x51, 0x46, 0x52, 0x43 @ "QFRC"
    header_bytes 0x30, 0x31         @ "01"
    header_end

start:                              @ 0xC0: not a branch (see key_colours.s)
    mov     r0, #0x04000000
    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]
    mov     r7, #0x03000000         @ fill word
    add     r8, r0, #0xD4           @ DMA3
    mov     r9, #0                  @ the counter

frame:
1:  ldrh    r1, [r0, #0x06]         @ VCOUNT: wait for drawing, then for vertical blank
    cmp     r1, #160
    bhs     1b
2:  ldrh    r1, [r0, #0x06]
    cmp     r1, #160
    blo     2b

    add     r9, r9, #1
    ldr     r2, =0x7FFF
    and     r3, r9, r2
    orr     r3, r3, r3, lsl #16
    str     r3, [r7]
    str     r7, [r8]
    mov     r1, #0x06000000
    str     r1, [r8, #4]
    ldr     r1, =0x85004B00         @ enable, 32-bit, fixed source, 19,200 words
    str     r1, [r8, #8]
    b       frame

    .pool
