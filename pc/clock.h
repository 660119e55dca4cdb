// The system date.
#pragma once

namespace dz {

struct Date {
  int year = 1980;
  int month = 1;
  int day = 1;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() const = 0;
};

// The local date of the machine.
class LocalClock : public Clock {
 public:
  Date Today() const override;
};

}  // namespace dz
