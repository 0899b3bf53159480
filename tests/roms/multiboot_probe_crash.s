@ multiboot_probe_crash.gba: a hostile cartridge, not a program.
@
@ Title "MB PROBE", game code "QMBP". A valid header, 512 bytes in all. For ROMs this
@ small mGBA guesses whether they are multiboot images by following PC-relative loads
@ near 0xC0; the load at 0xC4 points 0x200 bytes back from there, below the start of
@ the ROM, so the guess seeks to an offset near 4 GiB. Given a ROM file that grows when
@ seeked past its end, mGBA then reads outside its buffer and the process dies while
@ the ROM loads. A console must refuse or run this cartridge, never crash on it.

    .include "gba_header.inc"

    rom_begin
    header_bytes 0x4D, 0x42, 0x20, 0x50, 0x52, 0x4F, 0x42, 0x45, 0x00, 0x00, 0x00, 0x00 @ "MB PROBE"
    header_bytes 0x51, 0x4D, 0x42, 0x50 @ "QMBP"
    header_bytes 0x30, 0x31         @ "01"
    header_end

start:                              @ 0xC0
    mov     r0, r0
    ldr     r0, [pc, #-0x200]       @ 0xC4
1:  b       1b
    .balign 512, 0
