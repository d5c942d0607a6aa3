// telas: what the installer's windows say, for the Windows stage of the tests (under wine), and
// the operator's two gestures there. Each command looks once and ends: the caller repeats it
// within its own limit.
//   telas textos                 every visible window: its title, then each visible control's
//                                class and text, one a line (UTF-8)
//   telas escreve TITULO TEXTO   puts TEXTO in the first text field of the window whose title
//                                holds TITULO
//   telas clica TITULO BOTAO     presses the button BOTAO ("&" aside) of that window; "#6" names
//                                a button by its identifier instead (a message box's Yes is 6 and
//                                No is 7, whatever language wine speaks)
// Exit status 0 when done, 1 when no such window or control is there yet, 2 for a wrong call.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static void escreve(const wchar_t* texto) {
    char bytes[8192];
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto, -1, bytes, sizeof bytes, NULL, NULL);
    DWORD feito;
    if (n > 1) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, (DWORD)(n - 1), &feito, NULL);
}

// A window of another program answers WM_GETTEXT, or is skipped after a second.
static void textoDe(HWND janela, wchar_t* texto, int tamanho) {
    DWORD_PTR r = 0;
    texto[0] = 0;
    if (!SendMessageTimeoutW(janela, WM_GETTEXT, (WPARAM)tamanho, (LPARAM)texto, SMTO_ABORTIFHUNG,
                             1000, &r))
        texto[0] = 0;
    texto[tamanho - 1] = 0;
}

// A button's text as shown: without the "&" that marks its access key.
static void semAtalho(wchar_t* texto) {
    wchar_t* d = texto;
    for (const wchar_t* o = texto; *o; ++o)
        if (*o != L'&') *d++ = *o;
    *d = 0;
}

static BOOL CALLBACK listaControle(HWND controle, LPARAM nada) {
    (void)nada;
    if (!IsWindowVisible(controle)) return TRUE;
    wchar_t classe[64], texto[4096];
    GetClassNameW(controle, classe, 64);
    textoDe(controle, texto, 4096);
    if (!texto[0]) return TRUE;
    escreve(L"  ");
    escreve(classe);
    escreve(L": ");
    // One control a line: its own line breaks are shown as " | ".
    for (wchar_t* c = texto; *c; ++c)
        if (*c == L'\r' || *c == L'\n') *c = L'|';
    escreve(texto);
    escreve(L"\n");
    return TRUE;
}

static BOOL CALLBACK listaJanela(HWND janela, LPARAM nada) {
    (void)nada;
    if (!IsWindowVisible(janela)) return TRUE;
    wchar_t titulo[1024];
    textoDe(janela, titulo, 1024);
    escreve(L"janela: ");
    escreve(titulo);
    escreve(L"\n");
    EnumChildWindows(janela, listaControle, 0);
    return TRUE;
}

struct Busca {
    const wchar_t* titulo;
    HWND achada;
};

static BOOL CALLBACK procuraJanela(HWND janela, LPARAM dados) {
    struct Busca* b = (struct Busca*)dados;
    if (!IsWindowVisible(janela)) return TRUE;
    wchar_t titulo[1024];
    textoDe(janela, titulo, 1024);
    if (!wcsstr(titulo, b->titulo)) return TRUE;
    b->achada = janela;
    return FALSE;
}

struct Controle {
    const wchar_t* classe;
    const wchar_t* texto;  // null: the first of its class; "#N": the one whose identifier is N
    HWND achado;
};

static BOOL CALLBACK procuraControle(HWND controle, LPARAM dados) {
    struct Controle* c = (struct Controle*)dados;
    if (!IsWindowVisible(controle) || !IsWindowEnabled(controle)) return TRUE;
    wchar_t classe[64], texto[1024];
    GetClassNameW(controle, classe, 64);
    if (_wcsicmp(classe, c->classe) != 0) return TRUE;
    if (c->texto && c->texto[0] == L'#') {
        if (GetDlgCtrlID(controle) != _wtoi(c->texto + 1)) return TRUE;
    } else if (c->texto) {
        textoDe(controle, texto, 1024);
        semAtalho(texto);
        if (wcscmp(texto, c->texto) != 0) return TRUE;
    }
    c->achado = controle;
    return FALSE;
}

static HWND controle(const wchar_t* titulo, const wchar_t* classe, const wchar_t* texto) {
    struct Busca b = {titulo, NULL};
    EnumWindows(procuraJanela, (LPARAM)&b);
    if (!b.achada) return NULL;
    struct Controle c = {classe, texto, NULL};
    EnumChildWindows(b.achada, procuraControle, (LPARAM)&c);
    return c.achado;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && wcscmp(argv[1], L"textos") == 0) {
        EnumWindows(listaJanela, 0);
        return 0;
    }
    if (argc == 4 && wcscmp(argv[1], L"escreve") == 0) {
        HWND campo = controle(argv[2], L"Edit", NULL);
        if (!campo) return 1;
        DWORD_PTR r;
        return SendMessageTimeoutW(campo, WM_SETTEXT, 0, (LPARAM)argv[3], SMTO_ABORTIFHUNG, 1000,
                                   &r)
                   ? 0
                   : 1;
    }
    if (argc == 4 && wcscmp(argv[1], L"clica") == 0) {
        HWND botao = controle(argv[2], L"Button", argv[3]);
        if (!botao) return 1;
        // Posted, not sent: the press may open a box that waits for an answer.
        return PostMessageW(botao, BM_CLICK, 0, 0) ? 0 : 1;
    }
    fwprintf(stderr, L"uso: telas textos | escreve TITULO TEXTO | clica TITULO BOTAO\n");
    return 2;
}
