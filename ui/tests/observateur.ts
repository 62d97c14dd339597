// Observateur de taille pour les tests de la vue : il mesure le bloc dès
// qu'on l'observe (comme le navigateur), puis à chaque `redimensionner`.
const observes = new Set<(largeur: number) => void>();

export class ObservateurEssai {
  static largeurInitiale = 600;
  private rappel: ResizeObserverCallback;
  private signaler = (largeur: number) =>
    this.rappel([{ contentRect: { width: largeur } } as ResizeObserverEntry], this as unknown as ResizeObserver);
  constructor(rappel: ResizeObserverCallback) {
    this.rappel = rappel;
  }
  observe() {
    observes.add(this.signaler);
    this.signaler(ObservateurEssai.largeurInitiale);
  }
  unobserve() {}
  disconnect() {
    observes.delete(this.signaler);
  }
}

/** Tous les blocs observés prennent cette largeur. */
export function redimensionner(largeur: number) {
  observes.forEach((s) => s(largeur));
}
