// Loading a module and resolving its exports, and reading the "MP_" names its ELF file defines.

#include "platform/shell/MShellModule.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace mvMorvaV14_0_83_84 {

namespace {

// Reads [offset, offset + size) of the file; false when it lies outside.
bool ReadRange(std::ifstream& in, uint64_t fileSize, uint64_t offset, uint64_t size, std::vector<char>& out)
{
    // Written as a subtraction because offset + size could wrap round 64 bits; the first test
    // keeps the subtraction itself from wrapping. With a file of 100 bytes, offset 90 and size 20
    // fail, as only 10 bytes remain.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    out.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(out.data(), static_cast<std::streamsize>(size));
    return static_cast<uint64_t>(in.gcount()) == size;
}

}  // namespace

// The path goes from the ELF header to the section headers, to the first dynamic symbol section
// and to the string table it links to. Names are added only after all these ranges have been
// checked, so a false return leaves the set empty.
bool ReadDefinedMPSymbols(const std::string& path, std::set<std::string>& names, std::string& error)
{
    names.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const uint64_t fileSize = static_cast<uint64_t>(in.tellg());

    std::vector<char> bytes;
    Elf64_Ehdr eh;
    if (!ReadRange(in, fileSize, 0, sizeof eh, bytes)) {
        error = "not an ELF file";
        return false;
    }
    // Copied out instead of cast in place, because the byte buffer makes no promise of the
    // structure's alignment or type.
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB) {
        error = "not a 64-bit little-endian ELF file";
        return false;
    }
    // The entry size must match exactly, since the whole table is copied below as an array of
    // Elf64_Shdr.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0) {
        error = "no section headers";
        return false;
    }
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadRange(in, fileSize, eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr), bytes)) {
        error = "section headers outside the file";
        return false;
    }
    std::memcpy(sections.data(), bytes.data(), bytes.size());

    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_DYNSYM)
            continue;
        // The link is an index taken from the file, so it is checked before it selects the string
        // section.
        if (sh.sh_link >= sections.size() || sh.sh_entsize != sizeof(Elf64_Sym)) {
            error = "malformed dynamic symbol table";
            return false;
        }
        const Elf64_Shdr& strSection = sections[sh.sh_link];
        std::vector<char> symBytes, strBytes;
        if (!ReadRange(in, fileSize, sh.sh_offset, sh.sh_size, symBytes) ||
            !ReadRange(in, fileSize, strSection.sh_offset, strSection.sh_size, strBytes)) {
            error = "dynamic symbol table outside the file";
            return false;
        }
        // The division drops an incomplete entry at the end of the table.
        const size_t count = symBytes.size() / sizeof(Elf64_Sym);
        for (size_t i = 0; i < count; ++i) {
            Elf64_Sym sym;
            std::memcpy(&sym, symBytes.data() + i * sizeof sym, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are imports, not exports of this module, and local ones cannot be
            // looked up by dlsym. The name offset is tested here because the pointer below is
            // formed from it.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= strBytes.size())
                continue;
            const char* name = strBytes.data() + sym.st_name;
            const size_t maxLen = strBytes.size() - sym.st_name;
            // The search is bounded by the rest of the table; reaching that bound means no
            // terminating zero was found.
            const size_t len = strnlen(name, maxLen);
            if (len == maxLen)
                continue;  // unterminated
            if (len > 3 && std::strncmp(name, "MP_", 3) == 0)
                names.emplace(name, len);
        }
        return true;
    }
    error = "no dynamic symbol table";
    return false;
}

MShellModule::~MShellModule() { Unload(); }

// The old module goes first, so a failed load leaves this object empty rather than still holding
// the previous module. The members are set only once dlopen has succeeded.
bool MShellModule::Load(const std::string& path, std::string& error)
{
    Unload();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        error = "bad module path " + path;
        return false;
    }
    auto ref = std::make_unique<MTNativeDLLRefType>();
    if (!ref->SetModulePath(absolute.c_str())) {
        error = "module path too long";
        return false;
    }
    // Clears an older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason ? reason : "dlopen failed";
        return false;
    }
    m_handle = handle;
    m_path = absolute.string();
    ref->m_handle = handle;
    m_native_ref = std::move(ref);
    // dlsym also finds names in the module's dependencies: only what the
    // module itself defines counts (when its table can be read).
    std::set<std::string> defined;
    // An unreadable table is not a load error: the filter in resolve is then off and whatever
    // dlsym finds is accepted.
    std::string ignored;
    const bool haveTable = ReadDefinedMPSymbols(m_path, defined, ignored);
    auto resolve = [&](const char* name) -> void* {
        if (haveTable && defined.count(name) == 0)
            return nullptr;
        return dlsym(handle, name);
    };
// Expanded once per entry of the export list: the name serves as the lookup string, as the member
// to fill and as the stem of the function type. A name that is not found leaves a null entry,
// which callers test before calling.
#define MP_SHELL_RESOLVE_(ret, name, params, flags) \
    m_exports.name = reinterpret_cast<MPExports::name##_t*>(resolve(#name));
    MP_EXPORT_LIST(MP_SHELL_RESOLVE_)
#undef MP_SHELL_RESOLVE_
    return true;
}

// The entries are cleared before the close because they point into the module's code. A repeated
// call, or one on an object that never loaded, does nothing harmful. Pointers obtained from
// NativeRef are dead afterwards.
void MShellModule::Unload()
{
    m_exports = MShellExports();
    if (m_handle != nullptr)
        dlclose(m_handle);
    m_handle = nullptr;
    m_native_ref.reset();
    m_path.clear();
}

}  // namespace mvMorvaV14_0_83_84
