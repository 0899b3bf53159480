@ sram_save.gba: a game with 32 KiB of battery-backed SRAM, as mGBA knows it by its game code.
@
@ Title "SRAM", game code "V49E" (SRAM and a rumble motor in mGBA's overrides), maker
@ "01". Without pause the program writes the counter n to SRAM byte n & 0xFF and reads
@ it back: it writes nowhere else in the SRAM. Every round paints pixel (n & 0x7FFF) of
@ the mode-3 screen in colour n.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x53, 0x52, 0x41, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 @ "SRAM"
    header_bytes 0x56, 0x34, 0x39, 0x45 @ "V49E"
    header_bytes 0x30, 0x31         @ "01"
    header_end

start:                              @ 0xC0: not a branch
    mov     r0, #0x04000000
    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]
    mov     r5, #0x0E000000
    mov     r9, #0

round:
    add     r9, r9, #1
    and     r2, r9, #0xFF
    strb    r9, [r5, r2]
    ldrb    r3, [r5, r2]
    mov     r4, #64                 @ a little work between writes
1:  subs    r4, r4, #1
    bne     1b
    ldr     r2, =0x7FFF
    and     r3, r9, r2
    mov     r1, #0x06000000
    add     r1, r1, r3, lsl #1
    strh    r3, [r1]
    b       round

    .pool
