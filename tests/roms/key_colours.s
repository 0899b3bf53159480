@ key_colours.gba: a GBA test program whose picture shows the keys held.
@
@ Title "KEY COLOURS", game code "QKEY", maker "01".
@
@ Picture: every frame the whole mode-3 screen is filled with one colour computed from
@ the keys held in that frame (KEYINPUT read at the start of vertical blank, the fill
@ done by DMA within the blank, so the next frame's picture shows exactly those keys).
@ In 5-bit GBA colour (red = bits 0-4, green = 5-9, blue = 10-14):
@
@     colour = BASE ^ (XOR of KEY_XOR[i] over every held key i)
@
@ BASE (no key) is 0x3000, navy (0, 0, 12). With a single key held the screen shows:
@
@     bit key      colour  (r, g, b)     KEY_XOR
@     0   A        0x081F  (31,  0,  2)  0x381F  red
@     1   B        0x07E1  ( 1, 31,  1)  0x37E1  green
@     2   Select   0x7FDF  (31, 30, 31)  0x4FDF  white
@     3   Start    0x03FE  (30, 31,  0)  0x33FE  yellow
@     4   Right    0x7FE1  ( 1, 31, 31)  0x4FE1  cyan
@     5   Left     0x7C1D  (29,  0, 31)  0x4C1D  magenta
@     6   Up       0x025F  (31, 18,  0)  0x325F  orange
@     7   Down     0x788F  (15,  4, 30)  0x488F  violet
@     8   R        0x4254  (20, 18, 16)  0x7254  grey
@     9   L        0x0200  ( 0, 16,  0)  0x3200  dark green
@
@ The ten KEY_XOR values are linearly independent bit vectors, so each of the 1,024 key
@ combinations gives its own colour. tests/roms/key_colours.h carries the same table.
@ The frame right after reset is short and ends before the program's first fill.
@
@ Sound: PSG channel 2 plays a steady 512 Hz square wave (50 % duty, envelope volume 15,
@ no envelope step, no length limit) at master volume 7 on both sides, so left = right.
@
@ Battery save: at start the program writes the 16 bytes "QUILM KEY COLOUR" to SRAM
@ offsets 0-15 (mGBA then detects 32 KiB of SRAM) and adds one to the byte at offset 16,
@ a boot counter: it reads 0 after the first start with a fresh save file (fresh SRAM
@ holds 0xFF), 1 after the second, and so on.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x4B, 0x45, 0x59, 0x20, 0x43, 0x4F, 0x4C, 0x4F, 0x55, 0x52, 0x53, 0x00 @ "KEY COLOURS"
    header_bytes 0x51, 0x4B, 0x45, 0x59 @ "QKEY"
    header_bytes 0x30, 0x31         @ "01"
    header_end

    @ 0xC0: deliberately not a branch. mGBA loads a small ROM with a forward branch here
    @ as a multiboot image.
start:
    mov     r0, #0x04000000         @ I/O registers

    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]                @ DISPCNT

    @ Sound: the master switch must come first, or the other registers ignore writes.
    mov     r1, #0x80
    strh    r1, [r0, #0x84]         @ SOUNDCNT_X: sound on
    ldr     r1, =0x2277             @ volume 7 left and right, channel 2 to both sides
    strh    r1, [r0, #0x80]         @ SOUNDCNT_L
    mov     r1, #0x0002             @ PSG channels at full volume, no DMA sound
    strh    r1, [r0, #0x82]         @ SOUNDCNT_H
    mov     r1, #0x200
    strh    r1, [r0, #0x88]         @ SOUNDBIAS: the usual level
    ldr     r1, =0xF080             @ envelope volume 15, no step, 50 % duty
    strh    r1, [r0, #0x68]         @ SOUND2CNT_L
    ldr     r1, =0x8700             @ restart, no length limit, 131072 / (2048 - 1792) = 512 Hz
    strh    r1, [r0, #0x6C]         @ SOUND2CNT_H

    @ Battery save: SRAM answers byte accesses only.
    mov     r2, #0x0E000000
    adr     r3, sram_tag
    mov     r4, #16
1:  ldrb    r5, [r3], #1
    strb    r5, [r2], #1
    subs    r4, r4, #1
    bne     1b
    ldrb    r5, [r2]                @ boot counter at offset 16
    add     r5, r5, #1
    strb    r5, [r2]

    mov     r7, #0x03000000         @ fill word for the DMA, in IWRAM
    add     r8, r0, #0xD4           @ DMA3 source, destination, control
    adr     r9, key_xor

frame:
    @ Wait for the drawing period, then for the start of vertical blank.
2:  ldrh    r1, [r0, #0x06]         @ VCOUNT
    cmp     r1, #160
    bhs     2b
3:  ldrh    r1, [r0, #0x06]
    cmp     r1, #160
    blo     3b

    add     r1, r0, #0x100
    ldrh    r1, [r1, #0x30]         @ KEYINPUT: a clear bit means held
    mvn     r1, r1
    ldr     r2, =0x3FF
    and     r1, r1, r2              @ held keys, one bit each

    ldr     r3, =0x3000             @ BASE
    mov     r4, r9
4:  movs    r1, r1, lsr #1
    ldrcs   r5, [r4]
    eorcs   r3, r3, r5
    add     r4, r4, #4
    bne     4b

    orr     r3, r3, r3, lsl #16     @ two pixels per word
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

sram_tag:
    .ascii  "QUILM KEY COLOUR"
