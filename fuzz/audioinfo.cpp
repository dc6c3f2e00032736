// The audio readers on outside bytes: the input is one file, read under the
// extension of every format (each reader runs on it, then the content test
// picks one when it fails) and once under a name without extension. The
// texts must come out cleaned: no NUL or TAB, and no CR or LF when line
// breaks are to be removed; and they must be valid UTF-8, whatever bytes the
// tags or the file name hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileinfo/audio/KOBAudioInfo.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"Artist - Title.mp3", "Artist \xC3 - \xFF.wav", "a.flac", "a.ogg", "a.opus", "a.wma", "a.wav", "a.wv",
                                "a.ape", "a.mp2", "noext"});
  file.Write(AData, ASize);
  for (size_t i = 0; i < file.Count(); ++i) {
    TAudioInfo info;
    info.RemoveLineBreaks = (i & 1) != 0;
    info.LoadFromFile(file.Path(i));
    const std::string forbidden = info.RemoveLineBreaks ? std::string("\0\t\r\n", 4) : std::string("\0\t", 2);
    for (const std::string* s : {&info.Artist(), &info.Title(), &info.Album(), &info.Year(), &info.Genre(),
                                 &info.Track(), &info.Comment()})
    {
      FUZZ_CHECK(s->find_first_of(forbidden) == std::string::npos, "a text kept a control character: " + *s);
      fuzz::CheckUTF8(*s, "an audio text");
    }
    fuzz::CheckUTF8(info.Codec(), "the codec");
    (void)info.TrackNumber();
  }
  (void)DetectAudioFormat(file.Path());
  return 0;
}
