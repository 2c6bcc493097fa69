// What the Apple Event Manager's sources share: the flat form of lists, records and events
// (AEDataModel.h describes it) read with bounds checks and written back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mac/AEDataModel.h"

namespace ozae {

constexpr UInt32 kListMagic = OzFourCC("OzLs");
constexpr UInt32 kRecordMagic = OzFourCC("OzRc");
constexpr UInt32 kEventMagic = OzFourCC("OzEv");
constexpr int kMaxDepth = 32;

struct Item {
  AEKeyword key = typeWildCard;  // typeWildCard for list items
  DescType type = typeNull;
  std::string data;
};

// A list or record: its items, and which of the two it is.
struct Items {
  bool record = false;
  std::vector<Item> items;
  Item* Find(AEKeyword key);
};

// An event: its attributes and parameters, both records.
struct EventParts {
  Items attrs{true, {}};
  Items params{true, {}};
};

std::string_view DataOf(const AEDesc* desc);
// Replaces the data and type of desc (memFullErr leaves it as it was).
OSErr SetData(AEDesc* desc, DescType type, std::string_view data);
OSErr NewDesc(AEDesc* desc, DescType type, std::string_view data);

std::string Flat(DescType type, std::string_view data);
std::string WriteItems(const Items& items);
std::string WriteEvent(const EventParts& parts);

// errAECorruptData when the bytes are not of the form; errAEWrongDataType when they are
// not a list or record at all (ParseItems) or not an event (ParseEvent).
OSErr ParseItems(std::string_view data, Items* out);
OSErr ParseEvent(std::string_view data, EventParts* out);
// One flat descriptor at the start of `in` (advanced past it).
bool ReadFlat(std::string_view* in, DescType* type, std::string_view* data);

bool IsEvent(const AEDesc* desc);
// The data of a descriptor as `to` (see AECoerceDesc); errAECoercionFail when it cannot be.
OSErr Coerce(DescType from, std::string_view data, DescType to, DescType* outType, std::string* out);
// An item's data as desiredType: into the caller's buffer (at most maximumSize bytes, the
// whole size in *actualSize), or as a new descriptor.
OSErr Deliver(const Item& item, DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
              Size* actualSize);
OSErr DeliverDesc(const Item& item, DescType desiredType, AEDesc* result);
// What every getter of a descriptor does around its own look-up: *result is a null
// descriptor first, whatever follows; then the item that find gives (find answers its own
// error where there is none) comes as desiredType.
template <class Find>
OSErr GetFoundDesc(AEDesc* result, DescType desiredType, Find find) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  Item item;
  OSErr err = find(&item);
  if (err) return err;
  return DeliverDesc(item, desiredType, result);
}

}  // namespace ozae
