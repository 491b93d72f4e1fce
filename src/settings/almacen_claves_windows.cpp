// The system store on Windows: the user's Credential Manager, one generic
// credential named "varn_data/proxy_pass" (user name "proxy_pass"), kept on
// this machine for this user (it does not roam). Windows protects it with
// the user's logon secret; the password never reaches a file of ours.
//
// The Cred* calls answer at once, with no event loop. The contract is still
// the same as on Linux (without a QCoreApplication every request reports the
// store as unreachable): AlmacenClavesDelSistema checks that for both.
#include <windows.h>

#include <system_error>

#include "settings/almacen_claves.h"
#include "support/causa_sistema.h"
// After windows.h, which it needs.
#include <wincred.h>

namespace varn {
namespace {

constexpr const wchar_t* kDestino = L"varn_data/proxy_pass";
constexpr const wchar_t* kUsuario = L"proxy_pass";

std::string MotivoUltimoError(DWORD codigo) {
    return "el almacén de contraseñas de Windows falló: " +
           CausaDeErrorSistema(std::error_code(static_cast<int>(codigo), std::system_category()));
}

class AlmacenCredenciales : public TAlmacenClaves {
  public:
    Lectura Leer() override {
        Lectura r;
        PCREDENTIALW credencial = nullptr;
        if (!CredReadW(kDestino, CRED_TYPE_GENERIC, 0, &credencial)) {
            const DWORD codigo = GetLastError();
            if (codigo == ERROR_NOT_FOUND) {
                r.estado = Estado::SinEntrada;
            } else {
                r.motivo = MotivoUltimoError(codigo);
            }
            return r;
        }
        r.estado = Estado::Correcto;
        r.clave.assign(reinterpret_cast<const char*>(credencial->CredentialBlob),
                       credencial->CredentialBlobSize);
        // The copy Windows made is wiped before it is freed.
        SecureZeroMemory(credencial->CredentialBlob, credencial->CredentialBlobSize);
        CredFree(credencial);
        return r;
    }

    std::string Guardar(const std::string& clave) override {
        if (clave.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
            return "la contraseña es demasiado larga para el almacén de contraseñas de Windows "
                   "(como mucho " +
                   std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) + " bytes)";
        }
        CREDENTIALW credencial{};
        credencial.Type = CRED_TYPE_GENERIC;
        credencial.TargetName = const_cast<wchar_t*>(kDestino);
        credencial.UserName = const_cast<wchar_t*>(kUsuario);
        credencial.Persist = CRED_PERSIST_LOCAL_MACHINE;
        credencial.CredentialBlobSize = static_cast<DWORD>(clave.size());
        credencial.CredentialBlob =
            reinterpret_cast<LPBYTE>(const_cast<char*>(clave.empty() ? "" : clave.data()));
        if (!CredWriteW(&credencial, 0)) return MotivoUltimoError(GetLastError());
        return {};
    }

    std::string Borrar() override {
        if (!CredDeleteW(kDestino, CRED_TYPE_GENERIC, 0)) {
            const DWORD codigo = GetLastError();
            if (codigo != ERROR_NOT_FOUND) return MotivoUltimoError(codigo);
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<TAlmacenClaves> AlmacenClavesDeLaPlataforma() {
    return std::make_shared<AlmacenCredenciales>();
}

}  // namespace varn
