// Test certificates made with OpenSSL: a P-256 CA and a server certificate it signs.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "support/http/http.h"

namespace support::http {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const noexcept { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key NewKey() { return Key(EVP_EC_gen("P-256")); }

// Builds one extension from OpenSSL's configuration text and appends it to cert. The context
// carries both certificates because some values are worked out from them: "hash" for the key
// identifier is taken from the subject's public key, so the key must be set before this runs.
bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so ext is freed here whether or not the add worked.
  X509_EXTENSION_free(ext);
  return ok;
}

Cert NewCert(EVP_PKEY* key, const char* commonName, long serial) {
  Cert cert(X509_new());
  if (!cert) return cert;
  // The version field counts from zero: 2 means X.509 v3, the version that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // The start lies one hour back, so a peer whose clock runs a little behind still accepts the
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  // The certificate takes its own reference to the key; the caller still owns and frees the one it
  // passed.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

std::string CertPEM(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the bytes are copied into out before BIO_free.
  long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

std::string KeyPEM(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With no cipher given the key is written unencrypted, and a reader needs no passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

}  // namespace

Result<TestPKI> MakeTestPKI() {
  Key caKey = NewKey();
  Key serverKey = NewKey();
  if (!caKey || !serverKey) return std::unexpected(New("make test certificates: key generation failed"));
  Cert ca = NewCert(caKey.get(), "vantorel test CA", 1);
  Cert server = NewCert(serverKey.get(), "127.0.0.1", 2);
  if (!ca || !server) return std::unexpected(New("make test certificates: out of memory"));
  // The CA names itself as issuer. The server's issuer must equal the CA's subject, or a verifier
  // cannot link the two.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  // The first failure ends the chain. The signatures come last because they cover the extensions,
  // and X509_sign returns the signature's length, hence the test for more than zero.
  bool ok = AddExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") &&
            AddExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
            AddExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
            AddExt(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
            AddExt(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
            AddExt(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
            AddExt(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
            X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0 &&
            X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0;
  if (!ok) return std::unexpected(New("make test certificates: signing failed"));
  // caKey is freed on return and is not in the result, so nothing further can be signed by this
  // CA.
  return TestPKI{.CACertPEM = CertPEM(ca.get()), .ServerCertPEM = CertPEM(server.get()),
                 .ServerKeyPEM = KeyPEM(serverKey.get())};
}

}  // namespace support::http
