/*
 * Picks the transfer a task runs: the factory's when the factory is set and returns non-null, else
 * a new RangeDownloader.
 */
#include "download/transfer.h"

#include "download/range_downloader.h"

namespace pelmora {

std::unique_ptr<Transfer> make_default_transfer() {
  return std::make_unique<RangeDownloader>();
}

std::unique_ptr<Transfer> make_transfer(const TransferFactory& factory) {
  if (factory) {
    if (std::unique_ptr<Transfer> made = factory())
      return made;
  }
  return make_default_transfer();
}

}  // namespace pelmora
