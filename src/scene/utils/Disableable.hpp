#pragma once

// A widget that can be switched off: a disabled widget ignores input and draws its disabled look
// (buttons, text fields, range and selection widgets).

namespace zid
{

class Disableable
{
public:
    virtual ~Disableable() = default;

    virtual void setDisabled(bool disabled) = 0;
    virtual bool isDisabled() const = 0;
};

} // namespace zid
