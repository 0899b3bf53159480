@ rtc_flash.gba: a game with a real-time clock and 64 KiB of flash, as mGBA knows it by
@ its game code.
@
@ Title "RTC FLASH", game code "BLJJ" (mGBA's overrides give that code a clock and flash),
@ maker "01". Without pause the program reads the date and time from the clock over the
@ cartridge's GPIO pins, one bit per pin write, so that frames end in the middle of a
@ transfer. Every 32nd transfer it programs one flash byte at 0x0E000000 + (n & 0xFF);
@ it writes nowhere else in the flash. Each transfer starts by reading flash byte 0, and
@ at start the program reads the chip's ID once. Each
@ transfer paints pixel (n & 0x7FFF) of the mode-3 screen in colour n, so the picture
@ follows the machine's own state (the time read is kept in IWRAM, never shown).

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x52, 0x54, 0x43, 0x20, 0x46, 0x4C, 0x41, 0x53, 0x48, 0x00, 0x00, 0x00 @ "RTC FLASH"
    header_bytes 0x42, 0x4C, 0x4A, 0x4A @ "BLJJ"
    header_bytes 0x30, 0x31         @ "01"
    header_end

start:                              @ 0xC0: not a branch
    mov     r0, #0x04000000
    ldr     r1, =0x0403             @ mode 3, BG2 on
    strh    r1, [r0]
    ldr     r4, =0x080000C4         @ GPIO data; +2 direction; +4 control
    mov     r1, #1
    strh    r1, [r4, #4]            @ pins readable
    mov     r5, #0x0E000000         @ flash
    ldr     r6, =0x5555
    ldr     r7, =0x2AAA
    mov     r9, #0                  @ transfers so far

    @ Flash ID: AA, 55, 90; read two bytes; F0.
    mov     r1, #0xAA
    strb    r1, [r5, r6]
    mov     r1, #0x55
    strb    r1, [r5, r7]
    mov     r1, #0x90
    strb    r1, [r5, r6]
    ldrb    r2, [r5]
    ldrb    r3, [r5, #1]
    mov     r1, #0xF0
    strb    r1, [r5, r6]

transfer:
    ldrb    r1, [r5]                @ read flash byte 0, as games read their save
    mov     r1, #7
    strh    r1, [r4, #2]            @ SCK, SIO, CS out
    mov     r1, #1                  @ SCK high, CS low, then CS high: start
    strh    r1, [r4]
    mov     r1, #5
    strh    r1, [r4]
    mov     r2, #0xA6               @ magic 6, date and time, reading
    mov     r3, #8
1:  and     r1, r2, #1
    mov     r1, r1, lsl #1
    orr     r1, r1, #4              @ SCK low with the bit on SIO
    strh    r1, [r4]
    orr     r1, r1, #1              @ SCK high: the clock takes the bit
    strh    r1, [r4]
    mov     r2, r2, lsr #1
    subs    r3, r3, #1
    bne     1b

    mov     r1, #5
    strh    r1, [r4, #2]            @ SIO in
    ldr     r10, =0x03000000        @ the seven bytes read
    mov     r11, #7
2:  mov     r2, #0
    mov     r3, #0
3:  mov     r1, #4
    strh    r1, [r4]
    mov     r1, #5
    strh    r1, [r4]
    ldrh    r1, [r4]
    and     r1, r1, #2
    orr     r2, r2, r1, lsl r3
    add     r3, r3, #1
    cmp     r3, #8
    bne     3b
    mov     r2, r2, lsr #1
    strb    r2, [r10], #1
    subs    r11, r11, #1
    bne     2b
    mov     r1, #1                  @ CS low: end of the transfer
    strh    r1, [r4]

    add     r9, r9, #1
    ldr     r2, =0x7FFF
    and     r3, r9, r2
    mov     r1, #0x06000000
    add     r1, r1, r3, lsl #1
    strh    r3, [r1]

    tst     r9, #31                 @ every 32nd transfer: program one flash byte
    bne     transfer
    mov     r1, #0xAA
    strb    r1, [r5, r6]
    mov     r1, #0x55
    strb    r1, [r5, r7]
    mov     r1, #0xA0
    strb    r1, [r5, r6]
    and     r2, r9, #0xFF00
    mov     r2, r2, lsr #8
    and     r3, r9, #0xFF
    strb    r3, [r5, r2]
    b       transfer

    .pool
