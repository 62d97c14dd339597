// La section des études de l'accueil : le dossier (montré dans le
// gestionnaire de fichiers, changé par le sélecteur du cœur) et sa liste.
import { FolderOpen } from 'lucide-react';
import type { ReactNode } from 'react';
import { journaliser } from '../../services/journal';
import {
  afficherDansExplorateur,
  useChangerDossierEtudes,
  useDossierEtudes,
  useListeEtudes,
  useOuvrirEtude,
} from '../../etudes/fichiers';
import { Bouton } from '../../kit/Bouton';
import { useTraduction } from '../../texte/catalogue';
import { TableEtudes } from './TableEtudes';
import { texteErreur } from '../../pont/pont';

export type MessageEtudes = { titre: string; detail?: string; action?: ReactNode };

function BlocMessage({ titre, detail, action }: MessageEtudes) {
  return (
    <div data-message-etudes="" className="flex flex-col items-start gap-[0.5rem] px-[0.25rem] py-[1.5rem]">
      <p className="m-0 text-corps font-medium">{titre}</p>
      {detail && <p className="m-0 text-note text-muted-foreground">{detail}</p>}
      {action}
    </div>
  );
}

export function SectionEtudes() {
  const t = useTraduction('accueil');
  const dossierRequete = useDossierEtudes();
  const dossier = dossierRequete.data ?? null;
  const liste = useListeEtudes(dossier);
  const changerDossier = useChangerDossierEtudes();
  const ouvrir = useOuvrirEtude();
  const changer = () => void changerDossier();
  const afficher = () =>
    void afficherDansExplorateur().catch((e) =>
      journaliser('erreur', 'Étude', t('etudes.afficher_dossier_echec'), texteErreur(e)).catch(() => {}),
    );

  let corps: ReactNode;
  if (dossierRequete.isPending) corps = <BlocMessage titre={t('etudes.lecture')} />;
  else if (!dossier)
    corps = (
      <BlocMessage
        titre={t('etudes.sans_dossier')}
        detail={t('etudes.sans_dossier_detail')}
        action={
          <Bouton variante="principal" onClick={changer}>
            {t('etudes.choisir_dossier')}
          </Bouton>
        }
      />
    );
  else if (liste.enCours) corps = <BlocMessage titre={t('etudes.lecture')} />;
  else if (liste.enErreur) corps = <BlocMessage titre={t('etudes.erreur')} />;
  else if (liste.etudes.length === 0) corps = <BlocMessage titre={t('etudes.aucune')} />;
  else corps = <TableEtudes etudes={liste.etudes} onOuvrir={ouvrir} />;

  return (
    <section data-section="etudes" className="flex min-w-0 flex-1 flex-col px-[1.5rem] py-[1.25rem]">
      <header className="mb-[0.75rem] flex items-center gap-[0.75rem]">
        <h1 className="m-0 text-ecran font-semibold text-titre">{t('etudes.titre')}</h1>
        {dossier && (
          <button
            type="button"
            onClick={afficher}
            title={`${t('etudes.afficher_dossier')}\n${dossier}`}
            data-dossier=""
            className="flex max-w-[60%] min-w-0 items-center gap-[0.375rem] rounded-[5px] px-[0.375rem] py-[0.125rem] text-note text-muted-foreground hover:bg-muted"
          >
            <FolderOpen aria-hidden strokeWidth={1.75} className="size-[1rem] shrink-0" />
            <span className="truncate">{dossier}</span>
          </button>
        )}
        <Bouton taille="compacte" className="ml-auto" onClick={changer}>
          {t('etudes.changer_dossier')}
        </Bouton>
      </header>
      <div className="min-h-0 flex-1 overflow-auto rounded-[6px] border border-filet bg-card">{corps}</div>
      {dossier && liste.invalides > 0 && (
        <p data-invalides="" className="mt-[0.5rem] mb-0 text-note text-muted-foreground">
          {t('etudes.invalides', { count: liste.invalides })}
        </p>
      )}
    </section>
  );
}
