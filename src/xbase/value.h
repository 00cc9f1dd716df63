#pragma once
// A value of the dBASE family: text (code page 874 bytes), number, date, logical or nil.

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

enum class Type : char {
    Nil = 'U',
    Char = 'C',
    Numeric = 'N',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
};

// Day number of a date: the Julian day number, 0 for the empty date.
using DayNumber = std::int32_t;

/// One value. Text is held as raw code page 874 bytes. Numbers carry the width
/// and decimals the family uses for default formatting (-1 when unknown).
class Value {
public:
    Value() = default;
    static Value text(std::string s) {
        Value v;
        v.type_ = Type::Char;
        v.text_ = std::move(s);
        return v;
    }
    static Value memo(std::string s) {
        Value v = text(std::move(s));
        v.type_ = Type::Memo;
        return v;
    }
    static Value number(double n, int width = -1, int decimals = -1) {
        Value v;
        v.type_ = Type::Numeric;
        v.num_ = n;
        v.width_ = static_cast<std::int16_t>(width);
        v.decimals_ = static_cast<std::int16_t>(decimals);
        return v;
    }
    static Value date(DayNumber d) {
        Value v;
        v.type_ = Type::Date;
        v.day_ = d;
        return v;
    }
    static Value logical(bool b) {
        Value v;
        v.type_ = Type::Logical;
        v.bool_ = b;
        return v;
    }

    Type type() const { return type_; }
    bool isNil() const { return type_ == Type::Nil; }
    bool isText() const { return type_ == Type::Char || type_ == Type::Memo; }
    bool isNumber() const { return type_ == Type::Numeric; }
    bool isDate() const { return type_ == Type::Date; }
    bool isLogical() const { return type_ == Type::Logical; }

    const std::string& str() const { return text_; }
    std::string& str() { return text_; }
    double num() const { return num_; }
    DayNumber day() const { return day_; }
    bool boolean() const { return bool_; }
    int width() const { return width_; }
    int decimals() const { return decimals_; }

    void setText(std::string_view s) {
        type_ = Type::Char;
        text_.assign(s.data(), s.size());
    }
    void setNumber(double n, int width = -1, int decimals = -1) {
        type_ = Type::Numeric;
        num_ = n;
        width_ = static_cast<std::int16_t>(width);
        decimals_ = static_cast<std::int16_t>(decimals);
    }
    void setDate(DayNumber d) {
        type_ = Type::Date;
        day_ = d;
    }
    void setLogical(bool b) {
        type_ = Type::Logical;
        bool_ = b;
    }

private:
    Type type_ = Type::Nil;
    bool bool_ = false;
    std::int16_t width_ = -1;
    std::int16_t decimals_ = -1;
    DayNumber day_ = 0;
    double num_ = 0.0;
    std::string text_;
};

} // namespace xbase
