// La section « Partage » de l'étape Site des trois études : la case de
// confidentialité (enregistrée avec l'étude, elle agit au prochain
// enregistrement) et l'accès à la fiche exacte qui partirait.
import { useId } from 'react';
import { Bouton } from '../kit/Bouton';
import { BulleAide } from '../kit/BulleAide';
import { SectionSaisie } from '../etude/formulaire';
import { useTraduction } from '../texte/catalogue';

export function GroupePartage({
  confidentielle,
  onConfidentielle,
  onVoir,
}: {
  confidentielle: boolean;
  onConfidentielle: (confidentielle: boolean) => void;
  onVoir: () => void;
}) {
  const t = useTraduction();
  const id = useId();
  return (
    <SectionSaisie titre={t('partage.groupe')}>
      <div className="flex flex-col gap-[0.5rem]" data-groupe-partage>
        <span className="inline-flex items-center gap-[0.375rem] text-note">
          <input
            id={id}
            type="checkbox"
            checked={confidentielle}
            onChange={(e) => onConfidentielle(e.target.checked)}
            className="size-[14px] accent-primary"
          />
          <label htmlFor={id}>{t('partage.confidentielle')}</label>
          <BulleAide texte={t('partage.confidentielle_aide')} enLigne />
        </span>
        <p className="m-0 text-note text-muted-foreground">
          {t(confidentielle ? 'partage.etat_confidentielle' : 'partage.etat_partagee')}
        </p>
        <div>
          <Bouton variante="secondaire" onClick={onVoir}>
            {t('partage.voir')}
          </Bouton>
        </div>
      </div>
    </SectionSaisie>
  );
}
