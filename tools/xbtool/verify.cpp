// xbtool verify TABLE INDEX: walks an index and checks it against the table.
#include "command.h"

#include "xbase/ntx.h"

#include <cctype>
#include <functional>

namespace {

// Removes ext only when the last four characters match it ignoring case, so ext must be four
// lowercase characters: "DATA.DBF" becomes "DATA", while ".dbf" alone is kept because its size is
// not above 4.
std::string stripExt(std::string p, const char* ext) {
    if (p.size() > 4) {
        std::string e = p.substr(p.size() - 4);
        for (char& c : e)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e == ext)
            p.resize(p.size() - 4);
    }
    return p;
}

int verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: xbtool verify TABLE INDEX\n";
        return 2;
    }
    xbase::Workspace ws;
    xbase::WorkArea* a = ws.use(stripExt(args[0], ".dbf"), "VERIFY", xbase::OpenMode::Shared);
    if (!a) {
        err << "xbtool: " << args[0] << " is in exclusive use\n";
        return 1;
    }
    xbase::NtxIndex x;
    std::string why;
    // The index file name is printed even when opening fails, so the report names the file that
    // was tried.
    const auto r = x.open(stripExt(args[1], ".ntx"), false, why);
    out << "Index: " << x.fileName() << "\n";
    if (r != xbase::NtxIndex::OpenResult::Ok) {
        out << "Result: BAD: " << why << "\n";
        return 1;
    }
    out << "Key: " << x.expression() << "\n";
    out << "Key size: " << x.keyLen() << "\n";
    out << "Decimals: " << x.keyDecimals() << "\n";
    out << "Unique: " << (x.unique() ? "yes" : "no") << "\n";
    // When no key function can be built, verify receives an empty std::function and compares only
    // the index structure, not the key values.
    const xbase::KeyFunction key = xbtool::compileKey(x.expression(), *a);
    if (!key)
        out << "Keys: not checked (expression cannot be evaluated here)\n";
    const std::uint32_t count = a->recCount();
    const xbase::NtxVerify v =
        x.verify(count, key ? std::function<bool(std::uint32_t, std::string&)>(
                                  [&](std::uint32_t rec, std::string& k) {
                                      a->go(rec);
                                      xbase::Value val;
                                      key(*a, val);
                                      k = xbase::ntxKey(val, x.keyLen(), x.keyDecimals());
                                      return true;
                                  })
                            : std::function<bool(std::uint32_t, std::string&)>());
    // These counts are printed before the verdict, so they also appear for a bad index.
    out << "Depth: " << v.depth << "\n";
    out << "Entries: " << v.entries << "\n";
    out << "Records: " << count << "\n";
    if (!v.ok) {
        out << "Result: BAD: " << v.problem << "\n";
        return 1;
    }
    out << "Result: OK, every row listed once in key order\n";
    return 0;
}

} // namespace

XBTOOL_COMMAND(verify, "verify TABLE INDEX",
               "checks that INDEX (.ntx) lists every row of TABLE once, in key order; exits 1 "
               "when it does not",
               verify);
