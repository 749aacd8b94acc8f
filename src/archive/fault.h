// Why a load or save of a drawing or figure failed, as values: the grade, and the facts
// a front end words in its own language (where a file breaks off, which check refused it,
// which image cannot go out, the system's error). Nothing here is a sentence.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

namespace zumelto {

// The parts of a file, in the order they are read.
enum class TSection : uint8_t { Header, Entities, Defs, Images };

// Where and how a file breaks off or is malformed.
struct TDamage {
  enum class TStop : uint8_t {
    Ends,      // the file ends inside Section
    Breaks,    // the bytes inside Section are not what they must be (Cause says how)
    Stopped,   // reading stopped inside Section for another reason
    NoMemory,  // not enough memory to read Section
  };
  enum class TCause : uint8_t {
    None,
    TooMany,         // Announced objects of Counted, more than the Left bytes can hold
    NotEntityClass,  // an object of a class that is not an entity class
    NotTaken,        // the records could not be taken as they were read
  };
  enum class TCounted : uint8_t { Objects, Definitions, Images };

  TStop Stop = TStop::Ends;
  TSection Section = TSection::Header;
  bool Located = true;  // At and Size are known
  uint64_t At = 0;      // the byte where reading stopped
  uint64_t Size = 0;    // the file's size
  TCause Cause = TCause::None;
  TCounted Counted = TCounted::Objects;
  uint64_t Announced = 0;
  uint64_t Left = 0;

  bool operator==(const TDamage&) const = default;
};

// Which check found that a file is not a drawing or figure of a supported version.
struct TFormatFault {
  enum class TCheck : uint8_t {
    TooShort,   // Size bytes, too few for Signature
    Signature,  // the file does not start with Signature
    Version,    // Version is outside Low to High
    Kind,       // not a file starting with Signature of version Low to High
    // What a file named as one kind is, when it is no file of that kind:
    Empty,               // it holds no byte at all
    FigureNamedDrawing,  // a figure of a supported version under a drawing's name (.jww)
    DrawingNamedFigure,  // a drawing of a supported version under a figure's name (.jws)
  };
  TCheck Check = TCheck::Signature;
  std::u16string Signature;
  uint64_t Size = 0;
  int32_t Version = 0, Low = 0, High = 0;

  bool operator==(const TFormatFault&) const = default;
};

// Why the bound images of a drawing cannot be written as they were read.
struct TImageFault {
  enum class TProblem : uint8_t {
    NotRead,         // the images were not read, so they cannot be written
    NeedVersion700,  // Count images, and the version written (Version) cannot carry them
    Incomplete,      // image Index (from 1), Name, of Bytes bytes, holds Held bytes
  };
  TProblem Problem = TProblem::NotRead;
  uint64_t Count = 0;
  int32_t Version = 0;
  uint64_t Index = 0;
  std::u16string Name;
  int64_t Bytes = 0;
  uint64_t Held = 0;

  bool operator==(const TImageFault&) const = default;
};

// Why building the bytes of a file stopped.
struct TWriteFault {
  enum class TStop : uint8_t {
    Stopped,     // an error stopped the writing (What: the error's own text, if any)
    StringForm,  // the strings' form changed after they were written
    NoMemory,    // not enough memory to build the file
    NotWritten,  // the file could not be written, for a reason the system did not give
  };
  TStop Stop = TStop::Stopped;
  std::string What;

  bool operator==(const TWriteFault&) const = default;
};

// The facts of a load or save fault; a system error for Open and Write.
using TArchiveDetail =
    std::variant<std::monostate, std::error_code, TDamage, TFormatFault, TImageFault, TWriteFault>;

// Why the last load or save of a drawing or figure failed, graded for the front ends.
enum class TArchiveFault {
  None,
  Open,         // the file could not be opened or read
  Format,       // not a drawing or figure of a supported version
  Damaged,      // the file ends or breaks inside a section
  OutOfMemory,  // not enough memory to hold what the file holds
  Image,        // the bound images cannot be written as they were read
  Write,        // the file could not be written
};

struct TArchiveError {
  TArchiveFault Fault = TArchiveFault::None;
  TArchiveDetail Detail;
};

}  // namespace zumelto
