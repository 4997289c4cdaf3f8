// A keyed value store for the tests of the keyed forms: values in a map by path and key, with
// switches to refuse opening, to be read-only and to refuse writes.
#pragma once

#include "object_model/com_attribute_data.h"

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace KMT::TESTING
{
class MAP_KEYED_STORE : public KEYED_VALUE_STORE
{
public:
    using VALUE = std::variant<i32, std::string>;

    bool Has(const STRING& path, const STRING& key) override { return _values.count(Key(path, key)) != 0; }
    STRING ReadString(const STRING& path, const STRING& key, const STRING& fallback) override
    {
        const auto found = _values.find(Key(path, key));
        if (found == _values.end() || !std::holds_alternative<std::string>(found->second))
            return fallback;
        const std::string& text = std::get<std::string>(found->second);
        return STRING(text.data(), static_cast<i32>(text.size()));
    }
    i32 ReadInt(const STRING& path, const STRING& key, i32 fallback) override
    {
        const auto found = _values.find(Key(path, key));
        return found != _values.end() && std::holds_alternative<i32>(found->second)
                   ? std::get<i32>(found->second)
                   : fallback;
    }
    bool ReadBool(const STRING& path, const STRING& key, bool fallback) override
    {
        return ReadInt(path, key, fallback ? 1 : 0) != 0;
    }
    i32 WriteString(const STRING& path, const STRING& key, const STRING& text) override
    {
        if (_refuseWrites)
            return 0;
        Put(path, key, std::string(text.GetData(), static_cast<size_t>(text.GetLength())));
        return 1;
    }
    i32 WriteInt(const STRING& path, const STRING& key, i32 value) override
    {
        if (_refuseWrites)
            return 0;
        Put(path, key, value);
        return 1;
    }
    bool Open(const STRING&, const STRING&) override { return _opens; }
    bool IsReadOnly() override { return _readOnly; }

    static std::string Key(const STRING& path, const STRING& key)
    {
        return std::string(path.GetData()) + "|" + key.GetData();
    }
    void Put(const STRING& path, const STRING& key, VALUE value)
    {
        const std::string k = Key(path, key);
        if (_values.count(k) == 0)
            _order.push_back(k);
        _values[k] = std::move(value);
    }
    i32 Int(const std::string& key) const { return std::get<i32>(_values.at(key)); }
    std::string Text(const std::string& key) const { return std::get<std::string>(_values.at(key)); }

    std::map<std::string, VALUE> _values;
    std::vector<std::string> _order; // keys in order of first write
    bool _opens = true;
    bool _readOnly = false;
    bool _refuseWrites = false;
};
} // namespace KMT::TESTING
