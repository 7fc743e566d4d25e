#pragma once

#include <cstdint>

// What the CPU calls for every data access the memory image does not answer
// itself: reads in $2000-$5FFF and writes at $2000 and above.
class CBUS {
public:
    virtual void BusWrite(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint8_t BusRead(std::uint16_t address) = 0;

protected:
    ~CBUS() = default;
};
