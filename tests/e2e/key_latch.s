@ key_latch.gba: like key_colours.gba, but the picture keeps the colour of the last keys
@ pressed after they are released, so the colour is part of the emulator's state and a
@ restored save state shows on screen.
@
@ Title "KEY LATCH", game code "QLAT", maker "01". No sound, no save memory.
@
@ Every frame, at the start of vertical blank: if any key is held, the latched colour
@ becomes BASE ^ (XOR of KEY_XOR[i] over every held key i), with the table of
@ key_colours.gba (navy 0x3000 at start, A alone red 0x081F, B alone green 0x07E1, ...);
@ then the whole mode-3 screen is filled with the latched colour.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x4B, 0x45, 0x59, 0x20, 0x4C, 0x41, 0x54, 0x43, 0x48, 0x00, 0x00, 0x00 @ "KEY LATCH"
    header_bytes 0x51, 0x4C, 0x41, 0x54 @ "QLAT"
    header_bytes 0x30, 0x31         @ "01"
    header_end

    @ 0xC0: not a branch, or mGBA takes a small ROM for a multiboot image.
start:
    mov     r0, #0x04000000         @ I/O registers
    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]                @ DISPCNT

    mov     r7, #0x03000000         @ fill word for the DMA, in IWRAM
    add     r8, r0, #0xD4           @ DMA3 source, destination, control
    adr     r9, key_xor
    ldr     r6, =0x3000             @ the latched colour: BASE until a key is pressed

frame:
2:  ldrh    r1, [r0, #0x06]         @ VCOUNT: wait for the drawing period...
    cmp     r1, #160
    bhs     2b
3:  ldrh    r1, [r0, #0x06]         @ ...then for the start of vertical blank
    cmp     r1, #160
    blo     3b

    add     r1, r0, #0x100
    ldrh    r1, [r1, #0x30]         @ KEYINPUT: a clear bit means held
    mvn     r1, r1
    ldr     r2, =0x3FF
    ands    r1, r1, r2              @ held keys, one bit each
    beq     5f                      @ none held: keep the latched colour

    ldr     r6, =0x3000             @ BASE
    mov     r4, r9
4:  movs    r1, r1, lsr #1
    ldrcs   r5, [r4]
    eorcs   r6, r6, r5
    add     r4, r4, #4
    bne     4b

5:  orr     r3, r6, r6, lsl #16     @ two pixels per word
    str     r3, [r7]
    str     r7, [r8]                @ source: the fill word, held fixed
    mov     r1, #0x06000000
    str     r1, [r8, #4]            @ destination: VRAM
    ldr     r1, =0x85004B00         @ enable, 32-bit, fixed source, 19,200 words
    str     r1, [r8, #8]            @ the CPU waits until the copy is done
    b       frame

    .pool

key_xor:
    .word   0x381F, 0x37E1, 0x4FDF, 0x33FE, 0x4FE1, 0x4C1D, 0x325F, 0x488F, 0x7254, 0x3200
