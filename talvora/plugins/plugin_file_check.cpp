/*
 * Decides from a file's ELF header and dynamic symbol table alone whether it looks like a plug-in
 * library. is_plugin_file opens the file and checks that it is a shared object matching the core
 * library's machine, word size and byte order. It then collects the defined, visible function
 * names and requires all four common exports among them.
 */
#include "talvora/plugins/plugin_file_check.hpp"

#include "talvora/data/file.hpp"
#include "talvora/detail/elf_handles.hpp"
#include "talvora/error/exceptions.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <dlfcn.h>
#include <elf.h>
#include <gelf.h>
#include <link.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace talvora::plugins {
namespace {

constexpr std::array<std::string_view, 4> common_exports{
    "talvora_get_plugin_id", "talvora_get_plugin_name", "talvora_initialize_plugin",
    "talvora_cleanup_plugin"};

// This machine's ELF header: the one the core library was loaded from.
ElfW(Ehdr) const& own_header() {
    Dl_info info{};
    ::dladdr(reinterpret_cast<void const*>(&own_header), &info);
    return *static_cast<ElfW(Ehdr) const*>(info.dli_fbase);
}

bool is_library_for_this_machine(Elf* elf) {
    GElf_Ehdr header{};
    // ELF_K_ELF rules out archives and other files libelf does not read as ELF.
    if (::elf_kind(elf) != ELF_K_ELF || ::gelf_getehdr(elf, &header) == nullptr) {
        return false;
    }
    auto const& own = own_header();
    return header.e_type == ET_DYN && header.e_machine == own.e_machine &&
           header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
           header.e_ident[EI_DATA] == own.e_ident[EI_DATA];
}

bool is_visible_function(GElf_Sym const& symbol) {
    auto const type = GELF_ST_TYPE(symbol.st_info);
    auto const binding = GELF_ST_BIND(symbol.st_info);
    auto const visibility = GELF_ST_VISIBILITY(symbol.st_other);
    // An undefined symbol is an import, and hidden or internal ones cannot be looked up from
    // outside, so only defined global or weak functions count.
    return symbol.st_shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_GNU_IFUNC) &&
           (binding == STB_GLOBAL || binding == STB_WEAK) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// The names of the functions the dynamic symbol table defines.
std::set<std::string, std::less<>> exported_functions(Elf* elf) {
    std::set<std::string, std::less<>> names;
    for (Elf_Scn* section = ::elf_nextscn(elf, nullptr); section != nullptr;
         section = ::elf_nextscn(elf, section)) {
        GElf_Shdr header{};
        if (::gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_DYNSYM ||
            header.sh_entsize == 0) {
            continue;
        }
        Elf_Data* const data = ::elf_getdata(section, nullptr);
        auto const count =
            data == nullptr ? 0 : std::min<std::size_t>(data->d_size / header.sh_entsize, INT_MAX);
        for (std::size_t index = 0; index < count; ++index) {
            GElf_Sym symbol{};
            if (::gelf_getsym(data, static_cast<int>(index), &symbol) == nullptr ||
                !is_visible_function(symbol)) {
                continue;
            }
            // sh_link names the string table holding the symbols' names.
            if (char const* name = ::elf_strptr(elf, header.sh_link, symbol.st_name)) {
                names.emplace(name);
            }
        }
    }
    return names;
}

} // namespace

bool is_plugin_file(std::filesystem::path const& file) {
    std::optional<data::input_file> opened;
    try {
        opened = data::open_input_file(file);
    } catch (winapi_error const&) {
        return false;
    }
    ::elf_version(EV_CURRENT);
    detail::elf_ptr const elf{::elf_begin(opened->fd(), ELF_C_READ_MMAP, nullptr)};
    if (!elf || !is_library_for_this_machine(elf.get())) {
        return false;
    }
    auto const exported = exported_functions(elf.get());
    return std::ranges::all_of(common_exports,
                               [&](std::string_view name) { return exported.contains(name); });
}

} // namespace talvora::plugins
