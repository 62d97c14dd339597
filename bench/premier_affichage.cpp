// Temps jusqu'au premier contenu à l'écran d'un programme graphique : lance
// la commande sur l'affichage X courant (Xvfb), relit l'écran toutes les
// 10 ms et s'arrête dès qu'il porte un contenu dessiné (texte lissé : bien
// plus de couleurs qu'un fond de fenêtre vide), puis termine le programme.
// La même mesure sert au vrai programme et à la fenêtre nue, dans la même
// exécution, pour que la charge de la machine pèse sur les deux.
//   xvfb-run -s "-screen 0 1280x800x24" premier_affichage build/merivo3
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>

namespace {

// Nombre de couleurs distinctes, sur une ligne sur quatre (assez pour du texte).
std::size_t couleurs(Display* d, Window racine, int l, int h) {
    XImage* image = XGetImage(d, racine, 0, 0, static_cast<unsigned>(l), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::unordered_set<unsigned long> vues;
    for (int y = 0; y < h && vues.size() < 64; y += 4)
        for (int x = 0; x < l && vues.size() < 64; ++x) vues.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return vues.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage : premier_affichage COMMANDE [ARG…]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "pas d'affichage X (lancer sous Xvfb)\n");
        return 2;
    }
    const Window racine = DefaultRootWindow(d);
    const int l = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    const auto debut = std::chrono::steady_clock::now();
    const pid_t fils = fork();
    if (fils == 0) {
        setpgid(0, 0);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int code = 1;
    for (;;) {
        int statut = 0;
        if (waitpid(fils, &statut, WNOHANG) == fils) {
            std::fprintf(stderr, "le programme s'est arrêté avant d'afficher\n");
            break;
        }
        if (couleurs(d, racine, l, h) >= 16) {
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count();
            std::printf("premier contenu : %.0f ms\n", ms);
            code = 0;
            break;
        }
        if (std::chrono::steady_clock::now() - debut > std::chrono::seconds(30)) {
            std::fprintf(stderr, "rien d'affiché en 30 s\n");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Le groupe entier : les processus de WebKit partent avec le programme.
    kill(-fils, SIGTERM);
    for (int i = 0; i < 300 && waitpid(fils, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(-fils, SIGKILL);
    waitpid(fils, nullptr, 0);
    XCloseDisplay(d);
    return code;
}
