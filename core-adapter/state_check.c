/* The whitelist of save-state fields (see state_check.h).
 *
 * Every field that mGBA 0.10's GBADeserialize and the loaders it calls read is listed
 * below, one group per subsystem, with the range the running core itself produces.
 * Fields marked free are data that the core masks or bounds at every use (memory,
 * addresses, samples, register values written through the I/O handlers); the others
 * are checked. Event times are cycles from the state's own moment: an event is at most
 * a little late (the rest of one instruction; a scanline is far beyond that) and at
 * most one period of its subsystem ahead. Loaded as stored, a time far in the past
 * makes the scheduler replay every period since, inside one frame. */
#include "state_check.h"

/* Must come before every other mGBA header: it fixes the layout of the core's structs. */
#include <mgba/flags.h>

#include <mgba/internal/arm/arm.h>
#include <mgba/internal/gba/bios.h>
#include <mgba/internal/gba/gba.h>
#include <mgba/internal/gba/io.h>
#include <mgba/internal/gba/savedata.h>
#include <mgba/internal/gba/serialize.h>

#include <string.h>

typedef struct GBASerializedState State;

enum {
  LINE_CYCLES = VIDEO_HORIZONTAL_LENGTH,
  FRAME_CYCLES = VIDEO_TOTAL_LENGTH,
  /* How late a due event may be when a state is taken. */
  EVENT_LATE = LINE_CYCLES,
  /* The audio sampler's period (the core's clock / 16384). */
  SAMPLE_PERIOD = 1024,
  /* The PSG frame sequencer: 512 Hz. */
  PSG_FRAME_PERIOD = 0x8000,
  /* Channel 4's longest LFSR step: (2 * 7) << 15 times 32 cycles. */
  NOISE_PERIOD_MAX = (14 << 15) * 32,
  /* An IRQ reaches the CPU 7 cycles after it is raised. */
  IRQ_DELAY = 7,
  /* The longest flash erase and EEPROM write of mGBA's save memory. */
  SETTLE_MAX = 115000,
  /* A DMA waits behind a higher-priority one for at most that one's whole transfer:
   * 0x10000 units of a few dozen cycles. */
  DMA_LATE = 1 << 22,
  /* The high-level BIOS's division and square root stall for a few hundred cycles. */
  BIOS_STALL_MAX = 0x1000,
  /* Affine parameter records that BgAffineSet/ObjAffineSet may be asked for in one call:
   * without a BIOS file mGBA runs them in one C loop with no emulated time passing,
   * about a third of a microsecond each. 2^16 is a frame's work; games ask for a few
   * hundred at most. */
  AFFINE_RECORDS_MAX = 0x10000,
};

static bool within(int64_t value, int64_t lo, int64_t hi) {
  return value >= lo && value <= hi;
}

/* A relative event time: at most EVENT_LATE behind, at most period (+ lateness) ahead. */
static bool event_within(uint32_t stored, int64_t period) {
  return within((int32_t) stored, -EVENT_LATE, period + EVENT_LATE);
}

/* The state's own moment: master cycles plus the CPU's cycles since the last event. */
static uint32_t state_now(const State* s) {
  return s->masterCycles + (uint32_t) s->cpu.cycles;
}

/* --- Identity: the running game, this build of it, this format. ---------------------- */
static bool identity_fits(const State* s, const State* now) {
  return s->versionMagic == now->versionMagic && s->biosChecksum == now->biosChecksum &&
         s->romCrc32 == now->romCrc32 && s->id == now->id &&
         memcmp(s->title, now->title, sizeof(s->title)) == 0;
  /* masterCycles and globalCycles: free, every time is taken relative to them. */
}

/* The instruction the CPU runs next: the decode slot, which mGBA refetches from memory
 * when either slot is zero. 0 when it lies where the check cannot see it. */
static uint32_t next_instruction(const State* s, const uint8_t* rom, size_t rom_len) {
  const bool thumb = s->cpu.cpsr.t;
  if (s->cpuPrefetch[0] && s->cpuPrefetch[1]) {
    return thumb ? (s->cpuPrefetch[0] & 0xFFFF) : s->cpuPrefetch[0];
  }
  const uint32_t at = (uint32_t) s->cpu.gprs[ARM_PC] - (thumb ? 2 : 4);
  const uint8_t* base = NULL;
  size_t size = 0;
  uint32_t offset = 0;
  switch (at >> 24) {
  case 0x2:
    base = s->wram, size = sizeof(s->wram), offset = at & (sizeof(s->wram) - 1);
    break;
  case 0x3:
    base = s->iwram, size = sizeof(s->iwram), offset = at & (sizeof(s->iwram) - 1);
    break;
  case 0x8: case 0x9: case 0xA: case 0xB: case 0xC: case 0xD:
    base = rom, size = rom_len, offset = at & 0x01FFFFFF;
    break;
  default:
    return 0;
  }
  if (!base || offset + 4 > size) {
    return 0;
  }
  uint32_t word = (uint32_t) base[offset] | (uint32_t) base[offset + 1] << 8 |
                  (uint32_t) base[offset + 2] << 16 | (uint32_t) base[offset + 3] << 24;
  return thumb ? (word & 0xFFFF) : word;
}

/* --- CPU: registers are free; the cycle counters and the next instruction are not. --- */
static bool cpu_fits(const State* s, const uint8_t* rom, size_t rom_len) {
  /* General and banked registers, CPSR/SPSR (mGBA's bank selection takes every mode),
   * the prefetch words and the last prefetched PC: free. mGBA itself refuses a PC
   * outside the ROM and clears its low bit. */
  if (!within(s->cpu.cycles, 0, FRAME_CYCLES) || !within(s->cpu.nextEvent, -FRAME_CYCLES, FRAME_CYCLES)) {
    return false;
  }
  /* An affine BIOS call about to run over more records than a frame's work. */
  const uint32_t op = next_instruction(s, rom, rom_len);
  unsigned swi = 0x100;
  if (s->cpu.cpsr.t) {
    if ((op & 0xFF00) == 0xDF00) {
      swi = op & 0xFF;
    }
  } else if ((op & 0x0F000000) == 0x0F000000 && (op >> 28) != 0xF) {
    swi = (op >> 16) & 0xFF;
  }
  if ((swi == GBA_SWI_BG_AFFINE_SET || swi == GBA_SWI_OBJ_AFFINE_SET) &&
      (uint32_t) s->cpu.gprs[2] > AFFINE_RECORDS_MAX) {
    return false;
  }
  return true;
}

/* --- IRQ and halt: a pending IRQ is due within its 7-cycle delay. ------------------- */
static bool irq_fits(const State* s) {
  /* Halted, blocked, POSTFLG, key-IRQ keys: flags; IE, IF, IME: free register bits. */
  if (GBASerializedMiscFlagsIsIrqPending(s->miscFlags) && !event_within(s->nextIrq, IRQ_DELAY)) {
    return false;
  }
  /* The stall the high-level BIOS charges after an arithmetic call; added to the CPU's
   * cycles at once, a huge one jumps the clock by up to 2^31 cycles. */
  return within(s->biosStall, 0, BIOS_STALL_MAX);
}

/* --- Video: the next line event is within one scanline; VCOUNT within a frame. ------- */
static bool video_fits(const State* s) {
  /* The mode bits pick one of two callbacks for every value; the frame counter and
   * DISPSTAT are free. The renderer is reset and rebuilt from the registers, OAM and
   * palette as the core's own stores write them. VRAM, OAM and palette: free data. */
  return s->io[REG_VCOUNT >> 1] < VIDEO_VERTICAL_TOTAL_PIXELS && event_within(s->video.nextEvent, LINE_CYCLES);
}

/* --- Timers: prescalers the hardware has; a running timer's times within one period. */
static bool timers_fit(const State* s) {
  for (int i = 0; i < 4; ++i) {
    const GBATimerFlags flags = s->timers[i].flags;
    const unsigned shift = GBATimerFlagsGetPrescaleBits(flags);
    if (shift != 0 && shift != 6 && shift != 8 && shift != 10) {
      return false; /* 1, 64, 256 or 1024 cycles; other shifts stall the scheduler */
    }
    /* mGBA schedules timer 0 whenever it is enabled, the others unless they count up.
     * A timer it does not schedule keeps stale times: free. The reload is free. */
    if (!GBATimerFlagsIsEnable(flags) || (i > 0 && GBATimerFlagsIsCountUp(flags))) {
      continue;
    }
    const int64_t period = (int64_t) 0x10000 << shift;
    if (!event_within(s->timers[i].nextEvent, period) ||
        !within((int32_t) s->timers[i].lastEvent, -period - EVENT_LATE, EVENT_LATE)) {
      return false;
    }
  }
  return true;
}

/* --- DMA: counts within the count register; a pending transfer is due soon. --------- */
static bool dma_fits(const State* s) {
  const uint32_t now = state_now(s);
  for (int i = 0; i < 4; ++i) {
    /* Source and destination: free (the core masks them at every unit). */
    /* Units left, at most the count register's 0x4000 (0x10000 for channel 3); the core
     * marks a finished transfer 0x80000000 until its end event has run. */
    const int32_t max_count = i == 3 ? 0x10000 : 0x4000;
    const int32_t count = s->dma[i].nextCount;
    if (!within(count, 0, max_count) && (uint32_t) count != 0x80000000u) {
      return false;
    }
    const uint16_t control = s->io[(REG_DMA0CNT_HI + i * 12) >> 1];
    /* when is absolute; the core schedules only an enabled channel with units left. */
    if (GBADMARegisterIsEnable(control) && count &&
        !within((int32_t) (s->dma[i].when - now), -DMA_LATE, LINE_CYCLES)) {
      return false;
    }
  }
  /* The last transferred word and the PC that started the block: free. */
  return true;
}

/* --- Audio (direct sound): the sampler within one sample period; FIFO indices and the
 * sample index are narrower than their arrays by their bit widths. -------------------- */
static bool audio_fits(const State* s) {
  /* Beyond one period the FIFO sampler writes outside its sample array. */
  if (!within(s->audio.nextSample, -SAMPLE_PERIOD, SAMPLE_PERIOD)) {
    return false;
  }
  /* The start of the sampler's window (absolute): within a frame of now. FIFO words,
   * internal samples and rendered samples: free data. */
  const int32_t last = (int32_t) ((uint32_t) s->audio.lastSample - state_now(s));
  return within(last, -FRAME_CYCLES, FRAME_CYCLES);
}

/* --- PSG channels: the frame sequencer within one step; channel 4's LFSR within its
 * 15 bits and its last step within its longest period (the core replays every step
 * since, one at a time). Channels 1-3 divide or mask their times: free. ------------- */
static bool psg_fits(const State* s) {
  const struct GBSerializedPSGState* psg = &s->audio.psg;
  if (!event_within((uint32_t) psg->ch1.nextFrame, PSG_FRAME_PERIOD)) {
    return false;
  }
  if (!within(psg->ch4.lfsr, 0, 0x7FFF)) {
    return false;
  }
  const bool noise_playing = s->io[REG_SOUNDCNT_X >> 1] & 0x0008;
  if (noise_playing) {
    const int32_t last = (int32_t) ((uint32_t) psg->ch4.lastEvent - state_now(s));
    if (!within(last, -NOISE_PERIOD_MAX - EVENT_LATE, EVENT_LATE)) {
      return false;
    }
  }
  return true;
}

/* --- Save memory: the running game's type; the command state within its machine. --- */
static bool savedata_fits(const State* s, const State* now) {
  /* A state never changes the type the running game has found: it names that type, or
   * none when it was taken before the game first touched its save memory (the adapter
   * then keeps the running type), or brings one while the core has not yet learnt it.
   * Another type or another flash size would remap the battery save under the game. */
  const int8_t type = (int8_t) s->savedata.type;
  const int8_t type_now = (int8_t) now->savedata.type;
  if (!within(type, SAVEDATA_AUTODETECT, SAVEDATA_SRAM512)) {
    return false;
  }
  if (type != type_now && type != SAVEDATA_AUTODETECT &&
      (type_now != SAVEDATA_AUTODETECT || type == SAVEDATA_FORCE_NONE)) {
    return false;
  }
  /* The command byte: every value falls to a default case; read and write addresses
   * and the settling sector are bounded at every use: free. */
  const GBASerializedSavedataFlags flags = s->savedata.flags;
  if (GBASerializedSavedataFlagsGetFlashState(flags) > 2) {
    return false; /* raw, start or continue */
  }
  if (!within(s->savedata.readBitsRemaining, 0, 68)) {
    return false; /* an EEPROM read is 4 + 64 bits */
  }
  if (GBASerializedSavedataFlagsIsDustSettling(flags) && !event_within(s->savedata.settlingDust, SETTLE_MAX)) {
    return false;
  }
  return true;
}

/* --- I/O registers: mGBA writes most of them through its own register handlers, which
 * mask them; IE, IF, IME, the DMA and timer controls, the sound FIFOs, wave RAM and the
 * SIO registers it stores as they are and uses as bits. All free, apart from VCOUNT
 * (video) and the timer and DMA states checked with their groups. -------------------- */

/* --- Cartridge hardware: the game's own devices; the RTC's serial transfer within its
 * bytes and bits. Pins, samples of gyro, tilt and light sensor, the clock's time and
 * control bytes: free. -------------------------------------------------------------- */
static bool hardware_fits(const State* s, const State* now) {
  if (s->hw.devices & ~now->hw.devices) {
    return false; /* hardware this cartridge does not have */
  }
  if (!within(s->hw.rtcTransferStep, 0, 2) || !within(s->hw.rtcBitsRead, 0, 7) ||
      !within(s->hw.rtcCommandActive, 0, 1)) {
    return false;
  }
  /* During a command 1 to 7 bytes remain (the clock sends time[7 - remaining]). Between
   * commands the count only drops on bytes that carry no command, and nothing reads it
   * until the next command sets it. */
  const int32_t remaining = s->hw.rtcBytesRemaining;
  if (s->hw.rtcCommandActive ? !within(remaining, 1, 7) : !within(remaining, 0, 7)) {
    return false;
  }
  /* The Game Boy Player's link event runs only with that device and a started SIO. */
  if ((s->hw.devices & HW_GB_PLAYER) && (s->io[REG_SIOCNT >> 1] & 0x0080) &&
      !event_within(s->hw.gbpNextEvent, FRAME_CYCLES)) {
    return false;
  }
  /* SIO: its control registers only (the console attaches no link driver); matrix
   * memory mappings: validated by the core at every remap. Both free. */
  return true;
}

bool state_check_fits(const uint8_t* state, const uint8_t* now_state, const uint8_t* rom, size_t rom_len) {
  const State* s = (const State*) state;
  const State* now = (const State*) now_state;
  return identity_fits(s, now) && cpu_fits(s, rom, rom_len) && irq_fits(s) && video_fits(s) &&
         timers_fit(s) && dma_fits(s) && audio_fits(s) && psg_fits(s) && savedata_fits(s, now) &&
         hardware_fits(s, now);
}

#define FIELD(group, member, size) {group, #member, (uint32_t) offsetof(State, member), size}
#define FIELD4(group, member) FIELD(group, member, 4)

static const StateField FIELDS[] = {
    FIELD4("cpu", cpu.cycles),
    FIELD4("cpu", cpu.nextEvent),
    FIELD4("cpu", cpu.gprs[2]),
    FIELD4("cpu", cpu.gprs[15]),
    FIELD4("cpu", cpu.cpsr),
    FIELD4("cpu", cpuPrefetch[0]),
    FIELD4("cpu", cpuPrefetch[1]),
    FIELD4("irq", miscFlags),
    FIELD4("irq", nextIrq),
    FIELD4("irq", biosStall),
    FIELD("irq", io[REG_IE >> 1], 2),
    FIELD("irq", io[REG_IF >> 1], 2),
    FIELD4("video", video.nextEvent),
    FIELD4("video", video.flags),
    FIELD("video", io[REG_VCOUNT >> 1], 2),
    FIELD("video", io[REG_DISPSTAT >> 1], 2),
#define TIMER(i)                                                                                    \
  FIELD("timers", timers[i].reload, 2), FIELD4("timers", timers[i].lastEvent),                       \
      FIELD4("timers", timers[i].nextEvent), FIELD4("timers", timers[i].flags)
    TIMER(0), TIMER(1), TIMER(2), TIMER(3),
#define DMA(i)                                                                                      \
  FIELD4("dma", dma[i].nextSource), FIELD4("dma", dma[i].nextDest), FIELD4("dma", dma[i].nextCount), \
      FIELD4("dma", dma[i].when), FIELD("dma", io[(REG_DMA0CNT_HI + i * 12) >> 1], 2)
    DMA(0), DMA(1), DMA(2), DMA(3),
    FIELD4("audio", audio.nextSample),
    FIELD4("audio", audio.lastSample),
    FIELD("audio", audio.gbaFlags, 2),
    FIELD4("audio", audio.gbaFlags2),
    FIELD("audio", io[REG_SOUNDCNT_HI >> 1], 2),
    FIELD("audio", io[REG_SOUNDBIAS >> 1], 2),
    FIELD4("psg", audio.psg.ch1.nextFrame),
    FIELD4("psg", audio.psg.ch1.envelope),
    FIELD4("psg", audio.psg.ch1.lastUpdate),
    FIELD4("psg", audio.psg.ch2.lastUpdate),
    FIELD4("psg", audio.psg.ch3.nextEvent),
    FIELD4("psg", audio.psg.ch4.lfsr),
    FIELD4("psg", audio.psg.ch4.lastEvent),
    FIELD4("psg", audio.psg.ch4.nextEvent),
    FIELD4("psg", audio.flags),
    FIELD("psg", io[REG_SOUNDCNT_X >> 1], 2),
    FIELD("savedata", savedata.type, 1),
    FIELD("savedata", savedata.command, 1),
    FIELD("savedata", savedata.flags, 1),
    FIELD("savedata", savedata.readBitsRemaining, 1),
    FIELD4("savedata", savedata.settlingDust),
    FIELD4("savedata", savedata.readAddress),
    FIELD4("savedata", savedata.writeAddress),
    FIELD("hardware", hw.pinState, 2),
    FIELD("hardware", hw.pinDirection, 2),
    FIELD4("hardware", hw.rtcBytesRemaining),
    FIELD4("hardware", hw.rtcTransferStep),
    FIELD4("hardware", hw.rtcBitsRead),
    FIELD4("hardware", hw.rtcBits),
    FIELD4("hardware", hw.rtcCommandActive),
    FIELD4("hardware", hw.rtcCommand),
    FIELD("hardware", hw.devices, 1),
    FIELD("hardware", hw.flags1, 2),
    FIELD("hardware", hw.flags2, 1),
    FIELD4("hardware", hw.gbpNextEvent),
    FIELD("hardware", io[REG_SIOCNT >> 1], 2),
};

const StateField* state_check_fields(size_t* count) {
  *count = sizeof(FIELDS) / sizeof(FIELDS[0]);
  return FIELDS;
}
