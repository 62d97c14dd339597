import imageMarque from '../theme/marque.jpg';

/** L'avatar de la marque, seule image matricielle de l'interface. */
export function AvatarMarque({ taille = 18 }: { taille?: number }) {
  return (
    <img
      src={imageMarque}
      alt=""
      aria-hidden
      width={taille}
      height={taille}
      style={{ width: taille, height: taille }}
      className="shrink-0 rounded-full object-cover ring-1 ring-border"
    />
  );
}
