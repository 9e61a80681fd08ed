# The AIAG study of aiag_msa4_grr.csv without its last reading (89 of 90): one cell holds two
# trials, every cell is still read. The full model part * operator (R's sequential sums, part
# first: "full_" lines) estimates the interaction by least squares; its p-value exceeds 0.25, so
# it is pooled and the model is part + operator. The variance components are computed by hand
# from that table with MSe' = the residual mean square (the interaction is not in the model) and
# h = 3 trials, a = 10 parts, b = 3 operators:
#   repeatability  sigma_e^2 = MS residual
#   interaction    (MSe' - sigma_e^2) / h = 0
#   operator       (MS operator - MSe') / (a h)
#   part           (MS part - MSe') / (b h)
# and the mean and standard deviation of all 89 readings (the report's "X средно по всички данни").
# Run: Rscript aiag_anova_one_missing.R > aiag_anova_one_missing.txt   (R 4.2.2)
d <- read.csv("aiag_msa4_grr.csv")
d <- d[-nrow(d), ]
d$part <- factor(d$part)
d$operator <- factor(d$operator)
t <- anova(lm(value ~ part + operator, data = d))
full <- anova(lm(value ~ part * operator, data = d))
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")
emit("full_df", full$Df)
emit("full_ss", full[["Sum Sq"]])
emit("full_F", full[["F value"]][1:3])
emit("full_p", full[["Pr(>F)"]][3])
h <- 3; a <- nlevels(d$part); b <- nlevels(d$operator)
ms <- t[["Mean Sq"]]
mse <- ms[3]
emit("df", t$Df)
emit("ss", t[["Sum Sq"]])
emit("ms", ms)
emit("F", t[["F value"]][1:2])
se2 <- mse
op2 <- (ms[2] - mse) / (a * h)
part2 <- (ms[1] - mse) / (b * h)
ms2 <- se2 + op2
tot2 <- ms2 + part2
emit("sigma_e", sqrt(se2))
emit("sigma_interaction", 0)
emit("sigma_operator", sqrt(op2))
emit("sigma_o", sqrt(op2))
emit("sigma_ms", sqrt(ms2))
emit("sigma_p", sqrt(part2))
emit("sigma_tot", sqrt(tot2))
emit("study_percents", 100 * c(sqrt(ms2), sqrt(se2), sqrt(op2), sqrt(part2)) / sqrt(tot2))
emit("mean", mean(d$value))
emit("sd", sd(d$value))
