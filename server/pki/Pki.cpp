/*
 * Creates a small private certificate authority with one server and one client certificate, and
 * answers questions about such files on disk. create() checks its input, builds all keys,
 * certificates and PKCS#12 stores in memory, writes them to a temporary folder and renames that
 * into place. The queries read a certificate or store and change nothing on disk. OpenSSL objects
 * are held in owning pointers, and the check() helpers turn OpenSSL failures into zid::IoError
 * while emptying the library's error queue.
 */
#include "pki/Pki.hpp"

#include "utils/Errors.hpp"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

// The release function is part of the type, so the deleter holds no state and cannot be paired
// with the wrong kind of object.
template <class T, void (*Release)(T*)> struct Releaser
{
    void operator()(T* p) const noexcept { Release(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Releaser<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Releaser<BIO, BIO_free_all>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Releaser<PKCS12, PKCS12_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Releaser<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Releaser<X509_EXTENSION, X509_EXTENSION_free>>;
// Frees the list alone, not the certificates in it: those keep their own owners, and releasing
// them here too would free them twice.
void freeCertStack(STACK_OF(X509) * s)
{
    sk_X509_free(s);
}
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Releaser<STACK_OF(X509), freeCertStack>>;

constexpr int RSA_BITS = 2048;
constexpr long CA_DAYS = 3650;
// Half the authority's lifetime, so a certificate issued together with its authority expires
// first.
constexpr long LEAF_DAYS = 1825;
// Clocks of the machines of a deployment may differ a little.
constexpr long BACKDATE_SECONDS = 300;
// The openssl program's defaults for new PKCS#12 files in OpenSSL 3: AES-256-CBC with PBKDF2 for
// the key and certificate bags, 2048 iterations, a SHA-256 MAC.
constexpr int PKCS12_ITERATIONS = 2048;

// Reports the oldest queued error, usually the root cause, and then clears the rest so that a
// later failure does not show a stale reason.
[[noreturn]] void failOpenSsl(const std::string& what)
{
    std::string message = what;
    unsigned long code = ERR_get_error();
    if (code != 0)
    {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        message += ": ";
        message += text.data();
    }
    ERR_clear_error();
    throw zid::IoError(message);
}

// Hands the pointer through, so a call can be checked and given to its owner in one expression.
template <class T> T* check(T* value, const char* what)
{
    if (value == nullptr)
    {
        failOpenSsl(what);
    }
    return value;
}

// OpenSSL signals failure with 0 or a negative number. Calls that return a size or a count, such
// as X509_sign and sk_X509_push, pass because theirs is positive.
void check(int result, const char* what)
{
    if (result <= 0)
    {
        failOpenSsl(what);
    }
}

bool isAddress(const std::string& host, std::array<unsigned char, 16>& bytes)
{
    return inet_pton(AF_INET, host.c_str(), bytes.data()) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1;
}

// A DNS name of letters, digits and hyphens in dot-separated labels of 1 to 63 characters.
bool isHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
    {
        return false;
    }
    size_t label = 0;
    // Goes one step past the last character, so the final label is checked as if a dot followed
    // it. A trailing dot therefore leaves an empty label and fails.
    for (size_t i = 0; i <= host.size(); ++i)
    {
        if (i == host.size() || host[i] == '.')
        {
            // The empty label must be tested first: for ".a" it stops the check before host[i - 1]
            // would reach in front of the string. For "ab-.c", at i = 3 the label length is 3,
            // host[2] is a hyphen and the name is refused.
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-')
            {
                return false;
            }
            label = 0;
            continue;
        }
        char c = host[i];
        // Commas and colons are refused as well, which matters to create(): it joins the names
        // into one comma-separated text, where a comma would begin another entry.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
        {
            return false;
        }
        ++label;
    }
    return true;
}

KeyPtr newKey()
{
    return KeyPtr(check(EVP_RSA_gen(RSA_BITS), "cannot make an RSA key"));
}

void addExtension(X509* cert, X509V3_CTX& ctx, int nid, const std::string& value)
{
    // The value is in the syntax of OpenSSL's configuration files; ctx supplies the certificates
    // that words such as "hash" and "keyid" refer to.
    ExtPtr ext(
        check(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()), "cannot make a certificate extension"));
    // Adds a copy at the end (-1), so ext still owns and frees its own object.
    check(X509_add_ext(cert, ext.get(), -1), "cannot add a certificate extension");
}

struct Extension
{
    int nid;
    std::string value;
};

// A version 3 certificate for `key` named `commonName`, signed by the issuer (itself when the
// issuer certificate is null).
CertPtr newCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                       long days, const std::vector<Extension>& extensions)
{
    CertPtr cert(check(X509_new(), "cannot make a certificate"));
    // Versions are numbered from zero, so 2 means version 3, which extensions require.
    check(X509_set_version(cert.get(), 2), "cannot set the certificate version");

    // 128 random bits, top bit clear so that the serial stays positive.
    std::array<unsigned char, 16> serialBytes{};
    check(RAND_bytes(serialBytes.data(), static_cast<int>(serialBytes.size())),
          "cannot draw a serial number");
    serialBytes[0] &= 0x7f;
    // Keeps the first byte from being zero, so the serial is never zero and has its full 16 bytes:
    // a first byte of 0x80 becomes 0x00 above and 0x01 here. Two of the 128 bits are thus fixed.
    serialBytes[0] |= 0x01;
    BnPtr serial(check(BN_bin2bn(serialBytes.data(), static_cast<int>(serialBytes.size()), nullptr),
                       "cannot make a serial number"));
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())),
          "cannot set the serial number");

    // Points into the certificate, which keeps ownership; the entry added below changes the
    // certificate directly.
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0),
          "cannot set the certificate name");
    // A self-signed certificate takes its own subject as issuer, so the common name has to be set
    // before this point; an empty name would be copied otherwise.
    X509_NAME* issuerName = issuer != nullptr ? X509_get_subject_name(issuer) : name;
    check(X509_set_issuer_name(cert.get(), issuerName), "cannot set the issuer name");
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -BACKDATE_SECONDS) != nullptr ? 1 : 0,
          "cannot set the start of validity");
    // For the authority this is 3650 * 24 * 3600 = 315,360,000 seconds, which fits even a 32-bit
    // long.
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600) != nullptr ? 1 : 0,
          "cannot set the end of validity");
    // Must come before the extensions: the subject key identifier is a hash of this key.
    check(X509_set_pubkey(cert.get(), key), "cannot set the public key");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // For the authority, issuer and subject are the same certificate. For the others, the
    // authority key identifier is read from the issuer, which therefore needs a subject key
    // identifier of its own.
    X509V3_set_ctx(&ctx, issuer != nullptr ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const Extension& extension : extensions)
    {
        addExtension(cert.get(), ctx, extension.nid, extension.value);
    }

    // Comes last because the signature covers everything set above; a later change would make it
    // invalid.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()), "cannot sign the certificate");
    return cert;
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // Copied by length, since a PKCS#12 store is binary and may contain zero bytes. The data
    // belongs to the buffer and goes away with it, so a pointer would not do.
    return std::string(data, static_cast<size_t>(size));
}

std::string certificatePem(X509* cert)
{
    BioPtr bio(check(BIO_new(BIO_s_mem()), "cannot make a buffer"));
    check(PEM_write_bio_X509(bio.get(), cert), "cannot write a certificate");
    return bioText(bio.get());
}

std::string keyPem(EVP_PKEY* key)
{
    BioPtr bio(check(BIO_new(BIO_s_mem()), "cannot make a buffer"));
    // No cipher and no password are given, so the key is written unencrypted; its protection on
    // disk is the owner-only mode set by writeNewFile().
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "cannot write a key");
    return bioText(bio.get());
}

// A PKCS#12 store under `password`: the key (may be null) and certificate under `alias`, then the
// further certificates under their own aliases.
std::string pkcs12(const std::string& password, const std::string& alias, EVP_PKEY* key, X509* cert,
                   STACK_OF(X509) * others)
{
    // The -1 makes PKCS12_create leave out its own MAC, so that the call below can add one with
    // SHA-256 and the chosen iteration count.
    Pkcs12Ptr store(check(PKCS12_create(password.c_str(), alias.c_str(), key, cert, others, NID_aes_256_cbc,
                                        NID_aes_256_cbc, PKCS12_ITERATIONS, -1, 0),
                          "cannot make a key store"));
    check(PKCS12_set_mac(store.get(), password.c_str(), -1, nullptr, 0, PKCS12_ITERATIONS, EVP_sha256()),
          "cannot seal the key store");
    BioPtr bio(check(BIO_new(BIO_s_mem()), "cannot make a buffer"));
    check(i2d_PKCS12_bio(bio.get(), store.get()), "cannot write the key store");
    return bioText(bio.get());
}

void writeNewFile(const std::filesystem::path& path, const std::string& bytes)
{
    // O_EXCL makes creation fail if the name exists in any form, even as a symbolic link, so no
    // present file is truncated.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        throw zid::IoError("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    size_t done = 0;
    // One write may take only part of the data, so the loop continues from what was accepted; a
    // signal that interrupts it just repeats the call.
    while (done < bytes.size())
    {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // Saved first because close() may overwrite errno before the message is built.
            int error = errno;
            ::close(fd);
            throw zid::IoError("cannot write " + path.string() + ": " + std::strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    // The mode asked for at creation is narrowed by the umask; owner read and write is wanted.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)
    {
        int error = errno;
        ::close(fd);
        throw zid::IoError("cannot write " + path.string() + ": " + std::strerror(error));
    }
    ::close(fd);
}

// Makes the names in a folder durable, which syncing the files themselves does not ensure. A
// failure is ignored: it weakens only what survives a crash, not the result as seen now.
void syncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Only puts paths together and touches nothing on disk, so it serves a folder that does not exist
// yet as well as the temporary one in create().
PkiFiles::PkiFiles(const std::filesystem::path& pkiFolder)
    : folder(pkiFolder), caCertificate(pkiFolder / "ca.pem"), caKey(pkiFolder / "ca.key"),
      serverCertificate(pkiFolder / "server.pem"), serverKey(pkiFolder / "server.key"),
      keyStore(pkiFolder / Pki::KEY_STORE_FILE), trustStore(pkiFolder / Pki::TRUST_STORE_FILE)
{
}

Pki::PasswordSetting Pki::keyStorePasswordFrom(const Environment& environment)
{
    // A variable that is set but empty counts as unset, so the search moves on to the old name and
    // then to the default. The warning is returned only when the old name supplies the value.
    const auto set = [&environment](std::string_view name)
    {
        const char* value = environment(name);
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    if (const char* value = set(KEY_STORE_PASSWORD_VARIABLE))
    {
        return {value, {}};
    }
    if (const char* value = set(OLD_KEY_STORE_PASSWORD_VARIABLE))
    {
        return {value, "Warning: " + std::string(OLD_KEY_STORE_PASSWORD_VARIABLE) +
                           " is the old name of the key-store password setting; set " +
                           std::string(KEY_STORE_PASSWORD_VARIABLE) + ", which the game reads too"};
    }
    return {std::string(DEFAULT_KEY_STORE_PASSWORD), {}};
}

std::string Pki::keyStorePasswordSetting()
{
    // getenv needs a terminated string, which a string_view does not promise, hence the copy. The
    // warning is dropped here; callers who want it use keyStorePasswordFrom().
    return keyStorePasswordFrom([](std::string_view name) { return std::getenv(std::string(name).c_str()); })
        .value;
}

bool Pki::isComplete(const std::filesystem::path& pkiFolder)
{
    PkiFiles files(pkiFolder);
    std::error_code error;
    for (const auto* path : {&files.caCertificate, &files.caKey, &files.serverCertificate, &files.serverKey,
                             &files.keyStore, &files.trustStore})
    {
        // With an error code this does not throw: a missing or unreachable path simply counts as
        // incomplete. Contents are not looked at, so an empty file passes.
        if (!std::filesystem::is_regular_file(*path, error))
        {
            return false;
        }
    }
    return true;
}

namespace
{

CertPtr readFirstCertificate(const std::filesystem::path& certificateFile)
{
    BioPtr bio(BIO_new_file(certificateFile.c_str(), "r"));
    if (bio == nullptr)
    {
        // This message does not use OpenSSL's error, which would otherwise stay queued and turn up
        // in an unrelated later failure.
        ERR_clear_error();
        throw zid::IoError("cannot read " + certificateFile.string());
    }
    // Reads the first certificate only. In the server file that is the server's own, because
    // create() writes it ahead of the authority's.
    CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (cert == nullptr)
    {
        failOpenSsl("cannot read a certificate from " + certificateFile.string());
    }
    return cert;
}

} // namespace

std::vector<std::string> Pki::certificateNames(const std::filesystem::path& certificateFile)
{
    CertPtr cert = readFirstCertificate(certificateFile);
    std::vector<std::string> names;
    auto* entries =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
    // Null when the certificate has no such extension or it cannot be decoded; the answer is then
    // an empty list, not an error.
    if (entries == nullptr)
    {
        return names;
    }
    for (int i = 0; i < sk_GENERAL_NAME_num(entries); ++i)
    {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(entries, i);
        if (entry->type == GEN_DNS)
        {
            const ASN1_IA5STRING* dns = entry->d.dNSName;
            names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                               static_cast<size_t>(ASN1_STRING_length(dns)));
        }
        else if (entry->type == GEN_IPADD)
        {
            const ASN1_OCTET_STRING* ip = entry->d.iPAddress;
            const int length = ASN1_STRING_length(ip);
            std::array<char, INET6_ADDRSTRLEN> text{};
            // The length alone tells the family: 4 bytes are IPv4, 16 are IPv6. An entry of
            // another length is left out.
            const int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : AF_UNSPEC;
            if (family != AF_UNSPEC &&
                inet_ntop(family, ASN1_STRING_get0_data(ip), text.data(), text.size()) != nullptr)
            {
                names.emplace_back(text.data());
            }
        }
    }
    GENERAL_NAMES_free(entries);
    return names;
}

bool Pki::certifies(const std::filesystem::path& certificateFile, const std::string& host)
{
    CertPtr cert = readFirstCertificate(certificateFile);
    std::array<unsigned char, 16> address{};
    // Addresses and names are matched against different kinds of entries, so each needs its own
    // call. The flag refuses a wildcard within a label, such as "f*.example.com", but still allows
    // "*.example.com".
    const int matched = isAddress(host, address)
                            ? X509_check_ip_asc(cert.get(), host.c_str(), 0)
                            : X509_check_host(cert.get(), host.c_str(), host.size(),
                                              X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
    ERR_clear_error();
    // A negative result means an internal error and counts as no match, like 0.
    return matched == 1;
}

bool Pki::storeOpensWith(const std::filesystem::path& storeFile, const std::string& password)
{
    BioPtr bio(BIO_new_file(storeFile.c_str(), "rb"));
    if (bio == nullptr)
    {
        ERR_clear_error();
        throw zid::IoError("cannot read " + storeFile.string());
    }
    Pkcs12Ptr store(d2i_PKCS12_bio(bio.get(), nullptr));
    if (store == nullptr)
    {
        failOpenSsl("cannot read a key store from " + storeFile.string());
    }
    // Checks the MAC only and decrypts nothing. A wrong password is an ordinary false, whereas a
    // file that cannot be read or parsed has thrown above.
    const bool opens =
        PKCS12_verify_mac(store.get(), password.c_str(), static_cast<int>(password.size())) == 1;
    ERR_clear_error();
    return opens;
}

PkiFiles Pki::create(const std::filesystem::path& pkiFolder, const PkiOptions& options)
{
    if (options.keyStorePassword.empty())
    {
        throw zid::ArgumentError("the key-store password is empty");
    }
    std::string alternativeNames = "IP:127.0.0.1,DNS:localhost";
    for (const std::string& host : options.hosts)
    {
        std::array<unsigned char, 16> address{};
        if (isAddress(host, address))
        {
            alternativeNames += ",IP:" + host;
        }
        else if (isHostName(host))
        {
            alternativeNames += ",DNS:" + host;
        }
        else
        {
            throw zid::ArgumentError("not a host name or address: \"" + host + "\"");
        }
    }
    std::error_code error;
    // Does not follow links, so even a dangling one counts as existing, and so does a path whose
    // state cannot be determined. It refuses early, before the slow key generation; the rename
    // below makes the final decision.
    if (std::filesystem::symlink_status(pkiFolder, error).type() != std::filesystem::file_type::not_found)
    {
        throw zid::StateError("a PKI already exists in " + pkiFolder.string() + "; it is never overwritten");
    }

    KeyPtr caKey = newKey();
    // pathlen:0 lets this authority sign end certificates but no further authorities.
    CertPtr ca = newCertificate(std::string(TRUST_STORE_ALIAS), caKey.get(), nullptr, caKey.get(), CA_DAYS,
                                {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                 {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                 {NID_subject_key_identifier, "hash"}});
    KeyPtr serverKey = newKey();
    // serverAuth here and clientAuth below keep the roles apart: a peer that checks the purpose
    // will not take one certificate for the other.
    CertPtr server = newCertificate("skyloftball-server", serverKey.get(), ca.get(), caKey.get(), LEAF_DAYS,
                                    {{NID_basic_constraints, "critical,CA:FALSE"},
                                     {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                     {NID_ext_key_usage, "serverAuth"},
                                     {NID_subject_key_identifier, "hash"},
                                     {NID_authority_key_identifier, "keyid:always"},
                                     {NID_subject_alt_name, alternativeNames}});
    // This key is written only inside the key store; unlike the other two it gets no PEM file.
    KeyPtr clientKey = newKey();
    CertPtr client = newCertificate("skyloftball-client", clientKey.get(), ca.get(), caKey.get(), LEAF_DAYS,
                                    {{NID_basic_constraints, "critical,CA:FALSE"},
                                     {NID_key_usage, "critical,digitalSignature"},
                                     {NID_ext_key_usage, "clientAuth"},
                                     {NID_subject_key_identifier, "hash"},
                                     {NID_authority_key_identifier, "keyid:always"}});

    // The key store's authority belongs to the "client" entry's chain; the trust store names it
    // by its own alias.
    CertPtr chainCa(check(X509_dup(ca.get()), "cannot copy a certificate"));
    // The alias is stored in the certificate object, so it is set on a copy; on ca itself it would
    // mark the certificate used for the trust store too.
    check(X509_alias_set1(chainCa.get(), reinterpret_cast<const unsigned char*>(CLIENT_ALIAS.data()),
                          static_cast<int>(CLIENT_ALIAS.size())),
          "cannot name a certificate");
    CertStackPtr chain(check(sk_X509_new_null(), "cannot make a certificate list"));
    // The list takes no reference. chainCa is declared before chain and so outlives it.
    check(sk_X509_push(chain.get(), chainCa.get()), "cannot make a certificate list");
    std::string keyStore = pkcs12(options.keyStorePassword, std::string(CLIENT_ALIAS), clientKey.get(),
                                  client.get(), chain.get());
    std::string trustStore =
        pkcs12(options.keyStorePassword, std::string(TRUST_STORE_ALIAS), nullptr, ca.get(), nullptr);

    // Everything goes into a fresh folder beside the target, which is renamed into place only when
    // complete and only if nothing has appeared there meanwhile.
    std::filesystem::path parent = pkiFolder.parent_path();
    if (parent.empty())
    {
        // A bare name such as "pki" has no parent part. The temporary folder must lie beside the
        // target because a rename cannot cross file systems.
        parent = ".";
    }
    std::string pattern = (parent / ".pki-new-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the staging path can be taken from pattern
    // only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw zid::IoError("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
    }
    std::filesystem::path staging(pattern);
    try
    {
        ::chmod(staging.c_str(), 0700);
        PkiFiles files(staging);
        writeNewFile(files.caCertificate, certificatePem(ca.get()));
        writeNewFile(files.caKey, keyPem(caKey.get()));
        // The server's certificate goes first and its issuer after it, the order TLS expects of a
        // chain and the one readFirstCertificate() relies on.
        writeNewFile(files.serverCertificate, certificatePem(server.get()) + certificatePem(ca.get()));
        writeNewFile(files.serverKey, keyPem(serverKey.get()));
        writeNewFile(files.keyStore, keyStore);
        writeNewFile(files.trustStore, trustStore);
        // Done before the rename, so that a crash cannot leave the final name on a folder whose
        // entries were never stored.
        syncFolder(staging);
        // RENAME_NOREPLACE makes check and move a single step. A plain rename would silently
        // replace an empty folder at the target.
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, pkiFolder.c_str(), RENAME_NOREPLACE) != 0)
        {
            if (errno == EEXIST)
            {
                throw zid::StateError("a PKI already exists in " + pkiFolder.string() +
                                      "; it is never overwritten");
            }
            throw zid::IoError("cannot create " + pkiFolder.string() + ": " + std::strerror(errno));
        }
        syncFolder(parent);
    }
    catch (...)
    {
        // Takes the error code so that a failed clean-up does not throw and hide the exception
        // being passed on.
        std::filesystem::remove_all(staging, error);
        throw;
    }
    // Built again from the target, since files above names the staging paths, which no longer
    // exist.
    return PkiFiles(pkiFolder);
}

} // namespace skyloftball::server
