// The SAT ATA PASS-THROUGH command blocks that the SCSI pass-through routes and the LSILOGIC
// miniport request carry: the one place that builds them.
#pragma once

#include <cstdint>

namespace sat {

constexpr uint8_t kAtaPassThrough12 = 0xA1;
constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kCommandBlockBytes = 16;

// Builds the command block of one ATA command into `block` (16 bytes, the unused tail zero) and
// returns its length: ATA PASS-THROUGH(16) for a 48-bit command, (12) otherwise.
//   previousTaskFile, currentTaskFile  8 bytes each in IDEREGS order
//   protocol   SAT protocol number (3 non-data, 4 PIO in, 5 PIO out, 6 DMA, 12 FPDMA)
//   direction  0 data out, 1 data in, any other value no data
//   length     bytes to move
// Byte 2 carries T_DIR, BYT_BLOK 1 and T_LENGTH 2 (the length is in the sector count field,
// in 512-byte blocks) for any transfer; off-line, CK_COND and T_TYPE are 0. IDENTIFY DEVICE,
// S.M.A.R.T. READ DATA and READ THRESHOLDS, the EEPROM read (E4h) and the security commands
// that send their data block (F1h, F2h, F4h, F6h) leave their count at 0 in the task file
// although they move data; for them the block's count carries the transfer
// length in 512-byte blocks, so that a standard translator moves the data.
uint8_t BuildCommandBlock(uint8_t block[kCommandBlockBytes], const uint8_t* previousTaskFile,
                          const uint8_t* currentTaskFile, bool is48Bit, uint8_t protocol, int32_t direction,
                          uint32_t length);

}  // namespace sat
