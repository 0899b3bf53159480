#ifndef QUILM_STATE_CHECK_H
#define QUILM_STATE_CHECK_H
/* The whitelist of save-state fields: every field mGBA's state loader reads, with the
 * range mGBA itself produces while a game runs. A state file is user data, and the
 * loader trusts most of what it reads. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when every field of state lies in its range. now is a state just taken from the
 * running machine (the game, its cartridge hardware and its save type); rom is the
 * running ROM (rom_len bytes), read for the instruction a state is about to run. Both
 * states are core_state_size bytes. */
bool state_check_fits(const uint8_t* state, const uint8_t* now, const uint8_t* rom, size_t rom_len);

/* One field of the state as the whitelist groups it, for tools that mutate states
 * field by field. */
typedef struct StateField {
  const char* group;
  const char* name;
  uint32_t offset;
  uint32_t size; /* bytes: 1, 2 or 4 */
} StateField;

/* Every checked field, group by group; *count receives their number. */
const StateField* state_check_fields(size_t* count);

#ifdef __cplusplus
}
#endif

#endif
