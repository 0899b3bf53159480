@ eeprom_save.gba: a game with an 8 KiB EEPROM, as mGBA knows it by its game code.
@
@ Title "EEPROM", game code "AC8E" (EEPROM in mGBA's overrides), maker "01". Without
@ pause the program writes one 64-bit block of the EEPROM and reads one back, each by a
@ DMA of single bits to 0x0D000000, as games do. Block n & 15 gets the counter n: it
@ writes nowhere else in the EEPROM. Each round paints pixel (n & 0x7FFF) of the mode-3
@ screen in colour n.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x45, 0x45, 0x50, 0x52, 0x4F, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 @ "EEPROM"
    header_bytes 0x41, 0x43, 0x38, 0x45 @ "AC8E"
    header_bytes 0x30, 0x31         @ "01"
    header_end

start:                              @ 0xC0: not a branch
    mov     r0, #0x04000000
    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]
    add     r8, r0, #0xD4           @ DMA3
    ldr     r10, =0x03000000        @ bit buffer in IWRAM
    mov     r11, #0x0D000000        @ EEPROM
    mov     r9, #0

round:
    add     r9, r9, #1
    and     r5, r9, #15             @ block

    @ Write request: 1, 0, 14 address bits, 64 data bits, 0: 81 half-words.
    mov     r6, r10
    mov     r1, #1
    strh    r1, [r6], #2
    mov     r1, #0
    strh    r1, [r6], #2
    mov     r3, #13
1:  mov     r1, r5, lsr r3
    and     r1, r1, #1
    strh    r1, [r6], #2
    subs    r3, r3, #1
    bpl     1b
    mov     r3, #63                 @ data: the counter in the low 32 bits
2:  cmp     r3, #32
    movhs   r1, #0
    movlo   r1, r9, lsr r3
    andlo   r1, r1, #1
    strh    r1, [r6], #2
    subs    r3, r3, #1
    bpl     2b
    mov     r1, #0
    strh    r1, [r6], #2
    str     r10, [r8]
    str     r11, [r8, #4]
    ldr     r1, =0x80000000 + 81    @ enable, 16-bit, 81 units
    str     r1, [r8, #8]

    @ Read request: 1, 1, 14 address bits, 0: 17 half-words; then 68 bits back.
    mov     r6, r10
    mov     r1, #1
    strh    r1, [r6], #2
    strh    r1, [r6], #2
    mov     r3, #13
3:  mov     r1, r5, lsr r3
    and     r1, r1, #1
    strh    r1, [r6], #2
    subs    r3, r3, #1
    bpl     3b
    mov     r1, #0
    strh    r1, [r6], #2
    str     r10, [r8]
    str     r11, [r8, #4]
    ldr     r1, =0x80000000 + 17
    str     r1, [r8, #8]
    str     r11, [r8]
    add     r1, r10, #0x200
    str     r1, [r8, #4]
    ldr     r1, =0x80000000 + 68
    str     r1, [r8, #8]

    ldr     r2, =0x7FFF
    and     r3, r9, r2
    mov     r1, #0x06000000
    add     r1, r1, r3, lsl #1
    strh    r3, [r1]
    b       round

    .pool
