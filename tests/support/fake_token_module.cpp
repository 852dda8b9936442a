// A PKCS#11 module with one token in one reader, for the token states a software token
// cannot show: a reader with its own PIN pad, a token warning that few PIN tries are left,
// a locked token. It holds one certificate and its RSA key (CKA_ID 01) and signs with
// CKM_RSA_PKCS. Set up by the environment when initialised:
//   FAKE_TOKEN_CERTIFICATE  the DER certificate
//   FAKE_TOKEN_KEY          its PEM private key
//   FAKE_TOKEN_STATE        "pin_pad", "count_low", "final_try", "locked", or empty
// The PIN is "1234"; a wrong PIN on the final try locks the token.

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <p11-kit/pkcs11.h>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

// Every slot, session and object is one of these fixed handles; the functions ignore the handles
// passed to them.
constexpr CK_SLOT_ID only_slot = 7;
constexpr CK_SESSION_HANDLE only_session = 1;
constexpr CK_OBJECT_HANDLE certificate_object = 1;
constexpr CK_OBJECT_HANDLE key_object = 2;
// Compared byte for byte over the length given to login, so a longer or shorter PIN is wrong.
constexpr std::string_view right_pin = "1234";

// Trivially destructible: the module may be finalised after its own static objects were
// destroyed at exit.
struct token_state {
    // The certificate file is read into this buffer; a file longer than 16384 bytes is cut at that
    // size.
    std::array<unsigned char, 16384> certificate;
    std::size_t certificate_size = 0;
    EVP_PKEY* key = nullptr;
    // These starting flags are the ones FAKE_TOKEN_STATE adds to at initialisation, and login then
    // changes them.
    CK_FLAGS flags = CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED;
    bool logged_in = false;
    // At most two handles can match, one per object, and fake_find_objects hands them out from the
    // end.
    std::array<CK_OBJECT_HANDLE, 2> found;
    std::size_t found_count = 0;
    // Set by a successful sign init and cleared by a sign that goes ahead, so each sign init
    // allows one signature.
    bool signing = false;
};

// One state for the whole module, shared by every session handle.
token_state state;

// An unset variable reads as an empty string.
std::string variable(char const* name) {
    char const* const value = std::getenv(name);
    return value == nullptr ? std::string{} : value;
}

// PKCS#11 text fields have a fixed width, are padded with blanks and are not NUL-terminated.
// Longer text is cut. "Test" in the 32-byte manufacturerID gives 4 letters and 28 blanks.
void padded(unsigned char* field, std::size_t size, std::string_view text) {
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

CK_RV fake_initialize(void*) {
    // A missing or unreadable certificate file leaves certificate_size at 0, which makes
    // initialisation fail below.
    std::ifstream in{variable("FAKE_TOKEN_CERTIFICATE"), std::ios::binary};
    in.read(reinterpret_cast<char*>(state.certificate.data()),
            static_cast<std::streamsize>(state.certificate.size()));
    state.certificate_size = static_cast<std::size_t>(in.gcount());
    if (FILE* const key = std::fopen(variable("FAKE_TOKEN_KEY").c_str(), "r")) {
        state.key = PEM_read_PrivateKey(key, nullptr, nullptr, nullptr);
        std::fclose(key);
    }
    // An empty or unknown mode adds no flags.
    std::string const mode = variable("FAKE_TOKEN_STATE");
    if (mode == "pin_pad") {
        state.flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
    } else if (mode == "count_low") {
        state.flags |= CKF_USER_PIN_COUNT_LOW;
    } else if (mode == "final_try") {
        state.flags |= CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY;
    } else if (mode == "locked") {
        state.flags |= CKF_USER_PIN_LOCKED;
    }
    return state.certificate_size == 0 || state.key == nullptr ? CKR_GENERAL_ERROR : CKR_OK;
}

CK_RV fake_finalize(void*) {
    // EVP_PKEY_free accepts null, so this also works after an initialisation that failed to read a
    // key.
    EVP_PKEY_free(state.key);
    // The reset restores the starting flags and logs out, so the next initialisation starts again
    // from the environment.
    state = token_state{};
    return CKR_OK;
}

CK_RV fake_get_info(CK_INFO* info) {
    *info = CK_INFO{};
    info->cryptokiVersion = {2, 40};
    padded(info->manufacturerID, sizeof info->manufacturerID, "Test");
    padded(info->libraryDescription, sizeof info->libraryDescription, "Fake token");
    return CKR_OK;
}

// With a null list the caller only learns the count, which is always 1. With a list, room for one
// slot is needed.
CK_RV fake_get_slot_list(CK_BBOOL, CK_SLOT_ID* slots, CK_ULONG* count) {
    if (slots != nullptr) {
        if (*count < 1) {
            return CKR_BUFFER_TOO_SMALL;
        }
        slots[0] = only_slot;
    }
    *count = 1;
    return CKR_OK;
}

CK_RV fake_get_slot_info(CK_SLOT_ID, CK_SLOT_INFO* info) {
    *info = CK_SLOT_INFO{};
    padded(info->slotDescription, sizeof info->slotDescription, "Fake reader");
    padded(info->manufacturerID, sizeof info->manufacturerID, "Test");
    info->flags = CKF_TOKEN_PRESENT | CKF_HW_SLOT;
    return CKR_OK;
}

CK_RV fake_get_token_info(CK_SLOT_ID, CK_TOKEN_INFO* info) {
    *info = CK_TOKEN_INFO{};
    padded(info->label, sizeof info->label, "Fake card");
    padded(info->manufacturerID, sizeof info->manufacturerID, "Test");
    padded(info->model, sizeof info->model, "Fake");
    padded(info->serialNumber, sizeof info->serialNumber, "1");
    info->flags = state.flags;
    return CKR_OK;
}

// Sessions are not tracked: every open gives the same handle, and closing does nothing.
CK_RV fake_open_session(CK_SLOT_ID, CK_FLAGS, void*, CK_NOTIFY, CK_SESSION_HANDLE* session) {
    *session = only_session;
    return CKR_OK;
}

CK_RV fake_close_session(CK_SESSION_HANDLE) {
    return CKR_OK;
}

CK_RV fake_close_all_sessions(CK_SLOT_ID) {
    return CKR_OK;
}

CK_RV fake_get_session_info(CK_SESSION_HANDLE, CK_SESSION_INFO* info) {
    *info = CK_SESSION_INFO{};
    info->slotID = only_slot;
    // The session reports user functions only after a successful login.
    info->state = state.logged_in ? CKS_RO_USER_FUNCTIONS : CKS_RO_PUBLIC_SESSION;
    info->flags = CKF_SERIAL_SESSION;
    return CKR_OK;
}

// A locked token refuses every login. A PIN-pad token logs in only when no PIN is passed. For
// example, in mode final_try a login with "0000" sets CKF_USER_PIN_LOCKED and returns
// CKR_PIN_LOCKED, and a later "1234" is refused. In any other mode a wrong PIN sets count low and
// returns incorrect. A right PIN clears both warnings.
CK_RV fake_login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR* pin, CK_ULONG length) {
    if ((state.flags & CKF_USER_PIN_LOCKED) != 0) {
        return CKR_PIN_LOCKED;
    }
    bool const pin_pad = (state.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    bool const right =
        pin_pad ? pin == nullptr
                : pin != nullptr &&
                      std::string_view{reinterpret_cast<char const*>(pin), length} == right_pin;
    if (!right) {
        if ((state.flags & CKF_USER_PIN_FINAL_TRY) != 0) {
            state.flags |= CKF_USER_PIN_LOCKED;
            return CKR_PIN_LOCKED;
        }
        state.flags |= CKF_USER_PIN_COUNT_LOW;
        return CKR_PIN_INCORRECT;
    }
    state.logged_in = true;
    state.flags &= ~(CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY);
    return CKR_OK;
}

// Decides whether an object meets one template entry. A CKA_CLASS entry must have the class's
// exact size. A CKA_ID entry matches both objects when it is the single byte 1. A
// CKA_CERTIFICATE_TYPE entry matches only the certificate, whatever its value. Any other attribute
// matches nothing.
bool matches(CK_OBJECT_HANDLE object, CK_ATTRIBUTE const& wanted) {
    if (wanted.type == CKA_CLASS && wanted.ulValueLen == sizeof(CK_OBJECT_CLASS)) {
        CK_OBJECT_CLASS const object_class =
            object == certificate_object ? CKO_CERTIFICATE : CKO_PRIVATE_KEY;
        return *static_cast<CK_OBJECT_CLASS const*>(wanted.pValue) == object_class;
    }
    if (wanted.type == CKA_ID) {
        return wanted.ulValueLen == 1 && *static_cast<unsigned char const*>(wanted.pValue) == 1;
    }
    return wanted.type == CKA_CERTIFICATE_TYPE && object == certificate_object;
}

// Each new search drops the results of the one before it. An empty template matches both objects.
CK_RV fake_find_objects_init(CK_SESSION_HANDLE, CK_ATTRIBUTE* match, CK_ULONG count) {
    state.found_count = 0;
    for (CK_OBJECT_HANDLE const object : {certificate_object, key_object}) {
        bool all = true;
        for (CK_ULONG i = 0; i < count; ++i) {
            all = all && matches(object, match[i]);
        }
        if (all) {
            state.found[state.found_count++] = object;
        }
    }
    return CKR_OK;
}

CK_RV fake_find_objects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* objects, CK_ULONG most,
                        CK_ULONG* count) {
    *count = 0;
    // Results come from the end of the found list, so when both match, the key is returned before
    // the certificate. Repeated calls return whatever is left.
    while (*count < most && state.found_count > 0) {
        objects[(*count)++] = state.found[--state.found_count];
    }
    return CKR_OK;
}

CK_RV fake_find_objects_final(CK_SESSION_HANDLE) {
    return CKR_OK;
}

// With a null pValue only the needed length is reported. A buffer that is too small returns an
// error and leaves ulValueLen unchanged.
CK_RV give(CK_ATTRIBUTE& attribute, void const* value, CK_ULONG length) {
    if (attribute.pValue != nullptr) {
        if (attribute.ulValueLen < length) {
            return CKR_BUFFER_TOO_SMALL;
        }
        std::memcpy(attribute.pValue, value, length);
    }
    attribute.ulValueLen = length;
    return CKR_OK;
}

// CKA_ID is 1 for both objects, the certificate gives its DER bytes and the key reports that it
// needs no extra login per signature. Every other attribute is marked CK_UNAVAILABLE_INFORMATION.
CK_RV fake_get_attribute_value(CK_SESSION_HANDLE, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* wanted,
                               CK_ULONG count) {
    static unsigned char const id = 1;
    static CK_BBOOL const no = CK_FALSE;
    CK_RV result = CKR_OK;
    for (CK_ULONG i = 0; i < count; ++i) {
        auto& attribute = wanted[i];
        if (attribute.type == CKA_ID) {
            result = give(attribute, &id, 1);
        } else if (attribute.type == CKA_VALUE && object == certificate_object) {
            result = give(attribute, state.certificate.data(), state.certificate_size);
        } else if (attribute.type == CKA_ALWAYS_AUTHENTICATE && object == key_object) {
            result = give(attribute, &no, sizeof no);
        } else {
            attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            result = CKR_ATTRIBUTE_TYPE_INVALID;
        }
    }
    return result;
}

CK_RV fake_sign_init(CK_SESSION_HANDLE, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
    if (!state.logged_in) {
        return CKR_USER_NOT_LOGGED_IN;
    }
    // Only the one RSA key with CKM_RSA_PKCS can sign, and only after login.
    if (key != key_object || mechanism->mechanism != CKM_RSA_PKCS) {
        return CKR_MECHANISM_INVALID;
    }
    state.signing = true;
    return CKR_OK;
}

CK_RV fake_sign(CK_SESSION_HANDLE, unsigned char* data, CK_ULONG length, unsigned char* signature,
                CK_ULONG* signature_length) {
    if (!state.signing) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    // For RSA this is the modulus length in bytes, for example 256 for a 2048-bit key.
    auto const size = static_cast<CK_ULONG>(EVP_PKEY_get_size(state.key));
    // A null buffer asks for the length and succeeds. A buffer that is too small gets the needed
    // length and an error. In both cases the operation stays active for the next call.
    if (signature == nullptr || *signature_length < size) {
        *signature_length = size;
        return signature == nullptr ? CKR_OK : CKR_BUFFER_TOO_SMALL;
    }
    // Cleared before signing, so the operation ends even when signing then fails.
    state.signing = false;
    EVP_PKEY_CTX* const context = EVP_PKEY_CTX_new(state.key, nullptr);
    std::size_t made = *signature_length;
    // No digest is set, so the data is padded with PKCS#1 v1.5 and signed as given, as
    // CKM_RSA_PKCS expects.
    bool const signed_ = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
                         EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                         EVP_PKEY_sign(context, signature, &made, data, length) == 1;
    EVP_PKEY_CTX_free(context);
    *signature_length = made;
    return signed_ ? CKR_OK : CKR_FUNCTION_FAILED;
}

// Entries not set here stay null from value initialisation, so the module offers only these
// functions.
CK_FUNCTION_LIST make_function_list() {
    CK_FUNCTION_LIST list{};
    list.version = {2, 40};
    list.C_Initialize = fake_initialize;
    list.C_Finalize = fake_finalize;
    list.C_GetInfo = fake_get_info;
    // The list points back to the exported C_GetFunctionList that pkcs11.h declares.
    list.C_GetFunctionList = C_GetFunctionList;
    list.C_GetSlotList = fake_get_slot_list;
    list.C_GetSlotInfo = fake_get_slot_info;
    list.C_GetTokenInfo = fake_get_token_info;
    list.C_OpenSession = fake_open_session;
    list.C_CloseSession = fake_close_session;
    list.C_CloseAllSessions = fake_close_all_sessions;
    list.C_GetSessionInfo = fake_get_session_info;
    list.C_Login = fake_login;
    list.C_FindObjectsInit = fake_find_objects_init;
    list.C_FindObjects = fake_find_objects;
    list.C_FindObjectsFinal = fake_find_objects_final;
    list.C_GetAttributeValue = fake_get_attribute_value;
    list.C_SignInit = fake_sign_init;
    list.C_Sign = fake_sign;
    return list;
}

} // namespace

extern "C" CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
    // Built once, on the first call, and then handed to every caller.
    static CK_FUNCTION_LIST functions = make_function_list();
    *list = &functions;
    return CKR_OK;
}
