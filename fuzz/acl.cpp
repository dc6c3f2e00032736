// The ACL values a folder's attributes hold, on outside bytes, as the look
// at a folder found at the name of one just made reads them: the first four
// bytes give the permission bits of a folder found and of one made, the
// fifth where the rest splits into the found folder's ACL and the made
// one's (with its high bit, both get the header of the ACL form first, so
// that most inputs are of that form). What must hold:
//  - summing up, narrowing and comparing never crash;
//  - a folder of the form is as made as itself, ACL or none;
//  - narrowing keeps the form and the size, never gives an entry more than
//    it had, and leaves a folder as made as the one it was narrowed from.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/platform/CopySource.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 5) return 0;
  const auto bits = [&](size_t AAt) { return static_cast<mode_t>((AData[AAt] | AData[AAt + 1] << 8) & 0777); };
  const mode_t found = bits(0), made = bits(2);
  const std::string rest(reinterpret_cast<const char*>(AData) + 5, ASize - 5);
  const size_t split = (AData[4] & 0x7F) % (rest.size() + 1);
  const std::string header = (AData[4] & 0x80) != 0 ? std::string("\x02\0\0\0", 4) : std::string();
  const std::string foundAcl = rest.empty() ? std::string() : header + rest.substr(0, split);
  const std::string madeAcl = rest.empty() ? std::string() : header + rest.substr(split);

  (void)AccessAsMade(found, foundAcl, made, madeAcl);
  const TAclSummary summary = SummarizeAcl(foundAcl);
  if (foundAcl.empty() || summary.Valid)
    FUZZ_CHECK(AccessAsMade(found, foundAcl, found, foundAcl), "a folder is not as made as itself");
  if (foundAcl.empty()) return 0;

  const mode_t owner = made >> 6 & 7, group = made >> 3 & 7, other = made & 7, mask = AData[1] >> 1 & 7;
  const std::string narrowed = AclNarrowedTo(foundAcl, owner, group, other, mask);
  FUZZ_CHECK(narrowed.empty() == !summary.Valid, "narrowing an ACL changed whether it is of the form");
  if (narrowed.empty()) return 0;
  FUZZ_CHECK(narrowed.size() == foundAcl.size(), "narrowing an ACL changed its size");
  for (size_t at = 4; at + 8 <= narrowed.size(); at += 8) {
    FUZZ_CHECK(narrowed.compare(at, 2, foundAcl, at, 2) == 0 && narrowed.compare(at + 4, 4, foundAcl, at + 4, 4) == 0,
               "narrowing an ACL changed whom an entry is for");
    FUZZ_CHECK((narrowed[at + 2] & ~foundAcl[at + 2]) == 0 && narrowed[at + 3] == foundAcl[at + 3],
               "narrowing an ACL widened an entry");
  }
  const TAclSummary less = SummarizeAcl(narrowed);
  FUZZ_CHECK((less.Owner & ~summary.Owner) == 0 && (less.Group & ~summary.Group) == 0 &&
                 (less.Other & ~summary.Other) == 0 && (less.Mask & ~summary.Mask) == 0,
             "narrowing an ACL gave a class more");
  FUZZ_CHECK(AccessAsMade(found, narrowed, found, foundAcl), "a narrowed ACL is not as made as the one it came from");
  return 0;
}
